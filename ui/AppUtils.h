#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>
#include <type_traits>

// Paths and configuration of the application. Texts are UTF-8.
namespace AppUtils
{
    // "VORN Tonvara" in the user's documents folder: the Patch Pool and the clipboard live below it.
    juce::File GetUserDataFolder();

    // Where an older version kept its Patch Pool: "VORN Tonvara"/"KFXMacApplication" in the user's
    // application-data folder (~/.config).
    juce::File GetLegacyDataFolder();

    // "InstallPath": the absolute path of the bundle resources (the "resources" folder beside the
    // executable); any other key: empty.
    std::string GetConfig (const std::string& key);

    // The Japanese translation table among the bundle resources.
    std::string GetLocalizationFile();

    // The configured language, else "en".
    std::string GetLanguage();

    // The reference guide among the bundle resources: the English one for exactly "en", else the
    // Japanese one.
    std::string GetReferenceGuidePath (const std::string& language);

    // Appends "/" unless the text so far is non-empty and ends in '/' or '\', then the part.
    std::string appendPathPart (std::string path, const char* part);

    // Joins the base with each part in order; a null part ends the list (so calls may end with
    // nullptr).
    template <typename... Parts>
    std::string JoinPath (std::string base, Parts... parts)
    {
        static_assert ((std::is_convertible_v<Parts, const char*> && ...), "JoinPath takes C strings");
        for (const char* part : std::initializer_list<const char*> { static_cast<const char*> (parts)... })
        {
            if (part == nullptr)
                break;
            base = appendPathPart (std::move (base), part);
        }
        return base;
    }
}
