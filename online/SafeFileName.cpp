#include "online/SafeFileName.h"

#include "link/TextHelpers.h"

bool isSafeFileName (const std::string& name, size_t maxBytes)
{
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
