/*
 * Converts, checks and repairs text encodings, and takes numbers and names out of version texts
 * and paths. utf8SequenceLength alone decides what counts as well-formed UTF-8; isValidUtf8,
 * sanitizeUtf8 and the "?" replacement in convertAll all step through text by it. convertShiftJis
 * checks UTF-8 input before it converts, which is what lets convertAll treat a later EILSEQ as a
 * character the target lacks.
 */
#include "link/TextHelpers.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace
{
    constexpr const char* shiftJisCodePage = "CP932";

    // Length of the well-formed UTF-8 sequence at p (of n bytes available), 0 when there is none.
    size_t utf8SequenceLength (const unsigned char* p, size_t n) noexcept
    {
        const unsigned char lead = p[0];
        if (lead < 0x80)
            return 1;

        size_t length = 0;
        // Only the second byte ever has a narrower range than 80 to BF, so these two bounds cover
        // every special case.
        unsigned char minSecond = 0x80, maxSecond = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            if (lead == 0xE0)
                minSecond = 0xA0; // no overlong forms
            else if (lead == 0xED)
                maxSecond = 0x9F; // no surrogates
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            if (lead == 0xF0)
                minSecond = 0x90;
            else if (lead == 0xF4)
                maxSecond = 0x8F; // nothing above U+10FFFF
        }
        else
            return 0;

        // The length test comes first so that p[1] is not read past the end; a sequence cut off by
        // the end counts as none.
        if (n < length || p[1] < minSecond || p[1] > maxSecond)
            return 0;
        for (size_t i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return 0;
        return length;
    }

    struct IconvCloser
    {
        void operator() (void* descriptor) const noexcept { iconv_close (static_cast<iconv_t> (descriptor)); }
    };
    using IconvHandle = std::unique_ptr<void, IconvCloser>;

    IconvHandle openConverter (const char* to, const char* from)
    {
        const iconv_t descriptor = iconv_open (to, from);
        // iconv_open reports failure as -1, not null. Turning it into null keeps IconvCloser from
        // closing a descriptor that was never opened.
        if (descriptor == reinterpret_cast<iconv_t> (-1))
            return nullptr;
        return IconvHandle (descriptor);
    }

    // Converts the whole input; the output grows as needed, so nothing is ever cut off. When
    // replaceUnmappable is set (the input has been checked to be UTF-8), a character that the target
    // cannot hold becomes "?"; otherwise any failure means the input is not valid in its encoding.
    bool convertAll (iconv_t converter, const char* input, size_t inputSize, bool replaceUnmappable, std::string& result)
    {
        // A first guess only: 5 input bytes give 26, and E2BIG doubles it.
        std::string output (inputSize * 2 + 16, '\0');
        auto* in = const_cast<char*> (input);
        size_t inLeft = inputSize;
        size_t produced = 0;

        for (;;)
        {
            // Worked out afresh on each pass because resize may move the buffer. The input pointer
            // and inLeft carry over, so iconv resumes where it stopped.
            char* out = output.data() + produced;
            size_t outLeft = output.size() - produced;
            const size_t status = iconv (converter, &in, &inLeft, &out, &outLeft);
            // Must come before the status test: iconv may have written output before it stopped
            // with an error, and those bytes count.
            produced = output.size() - outLeft;

            if (status != static_cast<size_t> (-1))
                break; // all input converted (both encodings are stateless: nothing to flush)

            if (errno == E2BIG)
            {
                output.resize (output.size() * 2);
                continue;
            }

            if (errno == EILSEQ && replaceUnmappable && inLeft > 0)
            {
                // iconv stops at the start of the character it cannot convert. Skipping the whole
                // sequence gives one "?" for a three-byte character, not three.
                const auto skip = utf8SequenceLength (reinterpret_cast<const unsigned char*> (in), inLeft);
                if (skip == 0)
                    return false;
                // iconv may have filled the output to its last byte, leaving no room for the "?".
                if (produced == output.size())
                    output.resize (output.size() * 2);
                output[produced++] = '?';
                in += skip;
                inLeft -= skip;
                continue;
            }

            return false; // EILSEQ or EINVAL: not valid in the source encoding
        }

        output.resize (produced);
        result = std::move (output);
        return true;
    }
}

std::string convertShiftJis (const std::string& text, bool fromShiftJis)
{
    if (text.empty())
        return {};

    const size_t length = std::strlen (text.c_str()); // up to the first zero byte
    if (length == 0)
        return {};

    if (! fromShiftJis && ! isValidUtf8 (text.data(), length))
        return text;

    const auto converter = fromShiftJis ? openConverter ("UTF-8", shiftJisCodePage) : openConverter (shiftJisCodePage, "UTF-8");
    if (converter == nullptr)
        return text;

    std::string result;
    // The result goes to a separate string, so a failure halfway still returns the text as it
    // came.
    if (! convertAll (static_cast<iconv_t> (converter.get()), text.data(), length, ! fromShiftJis, result))
        return text;
    return result;
}

uint64_t versionToNumber (juce::String version)
{
    // Unsigned arithmetic: absurdly long fields wrap around instead of overflowing.
    uint64_t result = 0;
    uint64_t weight = 1;
    const auto text = version.toStdString();
    size_t end = text.size();

    // Works from the last field to the first. "1.4b2.7" gives 7, then 2 * 100 because the digits
    // of "4b2" stop at the "b", then 1 * 10000: 10207.
    while (end > 0)
    {
        size_t digitsStart = end;
        while (digitsStart > 0 && text[digitsStart - 1] >= '0' && text[digitsStart - 1] <= '9')
            --digitsStart;

        uint64_t field = 0;
        for (size_t i = digitsStart; i < end; ++i)
            field = field * 10 + static_cast<uint64_t> (text[i] - '0');
        result += field * weight;

        // Searches before the dot that ended the previous round. An empty field counts 0 but still
        // takes a place, so "1..2" is 10002.
        const auto dot = text.rfind ('.', end - 1);
        if (dot == std::string::npos)
            break;
        end = dot;
        weight *= 100;
    }
    return result;
}

std::string fileNameFromPath (const std::string& path)
{
    const auto separator = path.find_last_of ("/\\");
    // A path that ends in a separator gives an empty name.
    return separator == std::string::npos ? path : path.substr (separator + 1);
}

bool isValidUtf8 (const char* data, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const auto length = utf8SequenceLength (bytes + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string sanitizeUtf8 (const std::string& text)
{
    if (isValidUtf8 (text.data(), text.size()))
        return text;

    std::string result;
    result.reserve (text.size() + 16);
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    for (size_t i = 0; i < text.size();)
    {
        const auto length = utf8SequenceLength (bytes + i, text.size() - i);
        if (length == 0)
        {
            result += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a good character after a stray lead byte survives: E3
            // 41 becomes U+FFFD and "A", while a cut-off E3 81 becomes two U+FFFD.
            ++i;
        }
        else
        {
            result.append (text, i, length);
            i += length;
        }
    }
    return result;
}
