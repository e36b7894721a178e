/*
 * Turns names from outside into single path components. There are two routes: makeSafeFileName
 * rewrites a name until it fits, and safeChildFile builds on it, while storedChildFile changes
 * nothing and refuses a name that fails isSafeFileName. Both file functions then compare the
 * child's parent with the folder, so a result is handed out only when it lies directly inside.
 */
#include "online/SafeFileName.h"

#include "link/TextHelpers.h"

bool isSafeFileName (const std::string& name, size_t maxBytes)
{
    // ".." is refused anywhere in the name, so "a..b" fails although it is a single component.
    if (name.empty() || name.size() > maxBytes || name.front() == '.' || name.find ("..") != std::string::npos)
        return false;
    for (const char c : name)
    {
        // char may be signed; without the cast a byte such as 0xC3 would be negative and count as
        // a control character.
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
        // The top bits of the lead byte give the claimed length: 0xC3 >> 5 is 0x6, so 2 bytes;
        // 0xE2 >> 4 is 0xE, so 3. A continuation byte such as 0x80 matches no case and gives 0.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return 0;
        return isValidUtf8 (text.data() + i, length) ? length : 0;
    }

    std::string cleaned (const std::string& name, size_t maxBytes)
    {
        std::string result;
        result.reserve (std::min (name.size(), maxBytes));
        for (size_t i = 0; i < name.size();)
        {
            const auto length = sequenceLengthAt (name, i);
            if (length > 1)
            {
                // Stops instead of skipping, so that no shorter character from further on slips in
                // after the cut.
                if (result.size() + length > maxBytes)
                    break;
                result.append (name, i, length);
                i += length;
                continue;
            }

            // One byte: an ASCII character, or a byte that starts no character.
            const auto c = name[i++];
            const auto byte = static_cast<unsigned char> (c);
            const bool replaced = length == 0 || byte < 0x20 || byte == 0x7F || c == '/' || c == '\\';
            const char out = replaced ? '_' : c;
            // Tests the last character kept, not the last one read: "..a/b" loses both dots and
            // becomes "a_b", and "a...b" becomes "a.b".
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
    // A limit of 0 counts as 1, and one above 255 as 255, the default limit of isSafeFileName.
    maxBytes = std::min<size_t> (std::max<size_t> (maxBytes, 1), 255);
    auto result = cleaned (name, maxBytes);
    if (result.empty())
        result = cleaned (fallback, maxBytes);
    if (result.empty())
        result = "unnamed";
    return result;
}

juce::File safeChildFile (const juce::File& folder, const juce::String& name, const juce::String& fallback)
{
    const auto child = folder.getChildFile (juce::String::fromUTF8 (
        makeSafeFileName (name.toStdString(), fallback.toStdString()).c_str()));
    // makeSafeFileName leaves nothing that could climb out; checked all the same.
    jassert (child.getParentDirectory() == folder);
    return child.getParentDirectory() == folder ? child : folder.getChildFile ("unnamed");
}

std::optional<juce::File> storedChildFile (const juce::File& folder, const juce::String& storedName)
{
    // Uses the default limit of 255 bytes, not maxSafeNameBytes, so a stored name that got a
    // suffix after it was made safe still passes.
    if (! isSafeFileName (storedName.toStdString()))
        return std::nullopt;
    const auto child = folder.getChildFile (storedName);
    if (child.getParentDirectory() != folder)
        return std::nullopt;
    return child;
}
