/*
 * Makes file paths from names that come from outside, so that each lands directly inside the given
 * folder. A name that may be altered is repaired by makeSafeFileName before it is joined to the
 * folder, while storedChildFile takes a name unchanged or not at all. Both ways end in
 * joinedChild, which does no cleaning and relies on its callers for a checked name. No state is
 * kept and no file is created.
 */
#include "online/SafeFileName.h"

#include "link/TextHelpers.h"

#include <limits>

bool isSafeFileName (const std::string& name, size_t maxBytes)
{
    // Two dots are refused anywhere, so "a..b" fails too.
    if (name.empty() || name.size() > maxBytes || name.front() == '.' || name.find ("..") != std::string::npos)
        return false;
    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return isValidUtf8 (name.data(), name.size());
}

namespace
{
    // The bytes of the next well-formed UTF-8 sequence at i; 0 when the byte there starts none.
    size_t sequenceLengthAt (const std::string& text, size_t i)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        // The lead byte's top bits give the length: 0xC3 shifted right by 5 is 6, so two bytes are
        // expected. A sequence cut short by the end of the text gives 0.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return 0;
        return isValidUtf8 (text.data() + i, length) ? length : 0;
    }

    // Builds the result front to back: " ..a...b/c." becomes "a.b_c". A name of only dots and
    // spaces comes back empty, which the caller must handle.
    std::string cleaned (const std::string& name, size_t maxBytes)
    {
        std::string result;
        result.reserve (std::min (name.size(), maxBytes));
        for (size_t i = 0; i < name.size();)
        {
            const auto length = sequenceLengthAt (name, i);
            if (length > 1)
            {
                // Stopping here, not skipping, means that no later, shorter character is taken and
                // none is split.
                if (result.size() + length > maxBytes)
                    break;
                result.append (name, i, length);
                i += length;
                continue;
            }

            // One byte: an ASCII character, or a byte that starts no character.
            const auto c = name[i++];
            const auto byte = static_cast<unsigned char> (c);
            // Each stray byte gets its own underscore, so 0xE3 0x81 at the end of a name gives
            // two.
            const bool replaced = length == 0 || byte < 0x20 || byte == 0x7F || c == '/' || c == '\\';
            const char out = replaced ? '_' : c;
            if (out == '.' && (result.empty() || result.back() == '.'))
                continue; // a leading dot, or a second dot in a row
            if (out == ' ' && result.empty())
                continue;
            if (result.size() + 1 > maxBytes)
                break;
            result.push_back (out);
        }
        // A trailing dot would meet the extension's dot.
        while (! result.empty() && result.back() == '.')
            result.pop_back();
        return result;
    }
}

std::string makeSafeFileName (const std::string& name, const std::string& fallback, size_t maxBytes)
{
    maxBytes = std::min<size_t> (std::max<size_t> (maxBytes, 1), 255);
    auto result = cleaned (name, maxBytes);
    if (result.empty())
        result = cleaned (fallback, maxBytes);
    if (result.empty())
        result = "unnamed";
    return result;
}

namespace
{
    juce::String toJuce (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    // The folder's child of a name that passes isSafeFileName.
    juce::File joinedChild (const juce::File& folder, const juce::String& name)
    {
        // With an empty folder path the joined text would start at the separator, outside any
        // chosen folder.
        if (folder.getFullPathName().isEmpty())
            return {};
        const juce::File child (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
        jassert (child.getParentDirectory() == folder && child.getFileName() == name);
        return child;
    }
}

juce::File safeChildFile (const juce::File& folder, const juce::String& name, const juce::String& fallback)
{
    return joinedChild (folder, toJuce (makeSafeFileName (name.toStdString(), fallback.toStdString())));
}

juce::File nonexistentChildFile (const juce::File& folder, const juce::String& stem, const juce::String& extension,
                                 const juce::String& fallback)
{
    const auto base = toJuce (makeSafeFileName (stem.toStdString(), fallback.toStdString()));
    const auto nameOf = [&] (const juce::String& counter) { return base + counter + extension; };
    // Tests the longest counter before any file is probed, so every name tried below fits as well.
    // A stem of 200 bytes plus these 11 leaves 44 for the extension.
    if (! isSafeFileName (nameOf ("_2147483647").toStdString()))
        return {};

    auto child = joinedChild (folder, nameOf ({}));
    // "Lead" is followed by "Lead2", but "Lead2" by "Lead2_2", since "Lead22" would read as
    // another number.
    const juce::String separator (juce::CharacterFunctions::isDigit (base.getLastCharacter()) ? "_" : "");
    for (juce::int64 number = 2; child.exists() && number < std::numeric_limits<int>::max(); ++number)
        child = joinedChild (folder, nameOf (separator + juce::String (number)));
    return child.exists() ? juce::File() : child;
}

std::optional<juce::File> storedChildFile (const juce::File& folder, const juce::String& storedName)
{
    // A repaired name could point to a different file, so an unsuitable one is refused instead.
    if (! isSafeFileName (storedName.toStdString()))
        return std::nullopt;
    const auto child = joinedChild (folder, storedName);
    if (child == juce::File())
        return std::nullopt;
    return child;
}
