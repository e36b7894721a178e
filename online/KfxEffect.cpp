/*
 * Derives names from a module record's fields. The rules sit in KfxEffectFields, which takes no
 * lock; the KfxEffect methods of the same names run them under the record's lock.
 */
#include "online/KfxEffect.h"

namespace
{
    std::string withoutExtension (const std::string& name)
    {
        // Only the last dot counts: "a.b.kf2" gives "a.b", and ".kf2" gives an empty string.
        const auto dot = name.rfind ('.');
        return dot == std::string::npos ? name : name.substr (0, dot);
    }

    std::string trimmed (const std::string& text)
    {
        constexpr const char* whiteSpace = " \t\n\v\f\r";
        const auto first = text.find_first_not_of (whiteSpace);
        if (first == std::string::npos)
            return {};
        // A first match guarantees a last one: in "\t\tab " the positions 2 and 3 give a length of
        // 2.
        return text.substr (first, text.find_last_not_of (whiteSpace) - first + 1);
    }
}

std::string KfxEffectFields::getDisplayName (bool trim) const
{
    const auto name = displayName.empty() ? withoutExtension (fileName) : displayName;
    return trim ? trimmed (name) : name;
}

std::string KfxEffectFields::getBaseName (const std::string& name) const
{
    return withoutExtension (name.empty() ? fileName : name);
}

std::string KfxEffectFields::getDeviceFileName() const
{
    return getBaseName() + ".KF2";
}

void KfxEffect::reset()
{
    // Only the fields part is assigned. The mutex and loadState lie outside it, so loadState is
    // set separately, after the fields.
    write ([] (KfxEffectFields& fields) { fields = KfxEffectFields {}; });
    loadState = KfxLoadState::idle;
}

KfxEffectFields KfxEffect::copyFields() const
{
    // The copy shares the picture's bytes and decoded image through their shared pointers.
    return read ([] (const KfxEffectFields& fields) { return fields; });
}

std::string KfxEffect::getDisplayName (bool trim) const
{
    return read ([trim] (const KfxEffectFields& fields) { return fields.getDisplayName (trim); });
}

std::string KfxEffect::getBaseName (const std::string& name) const
{
    return read ([&name] (const KfxEffectFields& fields) { return fields.getBaseName (name); });
}

std::string KfxEffect::getDeviceFileName() const
{
    return read ([] (const KfxEffectFields& fields) { return fields.getDeviceFileName(); });
}
