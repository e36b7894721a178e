#pragma once

#include <cstddef>
#include <string>

// Whether a name that came from outside (the server, the pedal, an archive) may be used as one file
// name inside a folder: not empty, at most maxBytes bytes of valid UTF-8, no "/" or "\", no "..", no
// control character, not beginning with a dot.
bool isSafeFileName (const std::string& name, size_t maxBytes = 255);
