#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// Converts text between UTF-8 and Shift-JIS (code page 932): with fromShiftJis, text is read as
// Shift-JIS and returned as UTF-8; otherwise it is read as UTF-8 and returned as Shift-JIS. The text
// is taken up to its first zero byte. Input that is not valid in its source encoding comes back
// unchanged; a character that Shift-JIS cannot hold becomes "?". The result is never cut short.
std::string convertShiftJis (const std::string& text, bool fromShiftJis);

// The number of a dotted version text: each field (the decimal digits at its end, 0 when there are
// none) counts 100 times the field to its right, so "1.2.3" is 10203 and "2.10" is 210.
uint64_t versionToNumber (juce::String version);

// The part of a path after its last "/" or "\"; the whole text when it holds neither.
std::string fileNameFromPath (const std::string& path);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8 (const char* data, size_t size) noexcept;

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string sanitizeUtf8 (const std::string& text);
