#include "online/KfxEffect.h"

namespace
{
    std::string withoutExtension (const std::string& name)
    {
        const auto dot = name.rfind ('.');
        return dot == std::string::npos ? name : name.substr (0, dot);
    }

    std::string trimmed (const std::string& text)
    {
        constexpr const char* whiteSpace = " \t\n\v\f\r";
        const auto first = text.find_first_not_of (whiteSpace);
        if (first == std::string::npos)
            return {};
        return text.substr (first, text.find_last_not_of (whiteSpace) - first + 1);
    }
}

void KfxEffect::reset()
{
    static_cast<KfxEffectFields&> (*this) = KfxEffectFields {};
    loadState = KfxLoadState::idle;
}

std::string KfxEffect::getDisplayName (bool trim) const
{
    const auto name = displayName.empty() ? withoutExtension (fileName) : displayName;
    return trim ? trimmed (name) : name;
}

std::string KfxEffect::getBaseName (const std::string& name) const
{
    return withoutExtension (name.empty() ? fileName : name);
}

std::string KfxEffect::getDeviceFileName() const
{
    return getBaseName() + ".KF2";
}
