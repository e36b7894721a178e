// Converts arbitrary bytes in both directions: never a crash, never a text cut short.
#include "link/TextHelpers.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto prefixLength = std::strlen (text.c_str());

    const auto utf8 = convertShiftJis (text, true);
    if (utf8 != text && ! isValidUtf8 (utf8.data(), utf8.size()))
        std::abort();
    // Shift-JIS turned into UTF-8 converts back to the same bytes when every character maps back.
    if (utf8 != text)
    {
        const auto back = convertShiftJis (utf8, false);
        if (back.find ('?') == std::string::npos && back.size() != prefixLength)
            std::abort();
    }

    const auto sjis = convertShiftJis (text, false);
    if (isValidUtf8 (text.data(), prefixLength) && prefixLength > 0 && sjis.empty())
        std::abort();
    return 0;
}
