/*
 * Works out where the user's data and the bundled resources lie. Bundle paths start from
 * GetConfig, which derives the resources folder from the running executable, and are then
 * assembled by JoinPath through appendPathPart. User-data paths start from a system folder
 * instead. The functions only compute paths; none checks that the result exists or creates a
 * folder.
 */
#include "ui/AppUtils.h"

#include "link/DebugLog.h"

namespace AppUtils
{
    namespace
    {
        const char* const applicationFolderName = "VORN Tonvara";

        // An absolute folder named by an environment variable, else the fallback.
        juce::File folderFromEnvironment (const char* variable, const juce::File& fallback)
        {
            // An unset or relative value takes the fallback, since a juce::File has to be built
            // from an absolute path.
            const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
            return juce::File::isAbsolutePath (value) ? juce::File (value) : fallback;
        }

        // ~/.config, where the settings file lives too.
        juce::File applicationDataFolder()
        {
            return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        }
    }

    juce::File GetUserDataFolder()
    {
        // The environment variable wins over JUCE's own documents folder: with it set to
        // /data/docs the result is /data/docs/VORN Tonvara.
        const auto documents = folderFromEnvironment (
            "XDG_DOCUMENTS_DIR", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
        return documents.getChildFile (applicationFolderName);
    }

    juce::File GetLegacyDataFolder()
    {
        return applicationDataFolder().getChildFile (applicationFolderName).getChildFile ("KFXMacApplication");
    }

    std::string GetConfig (const std::string& key)
    {
        if (key != "InstallPath")
            return {};

        // Starting from the executable rather than the working directory keeps the result the same
        // wherever the program is launched from: /opt/app/bin gives /opt/app/resources.
        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        if (executable == juce::File())
            return {};
        return executable.getParentDirectory().getChildFile ("resources").getFullPathName().toStdString();
    }

    std::string GetLocalizationFile()
    {
        return JoinPath (GetConfig ("InstallPath"), "Localization", "strings.trans");
    }

    std::string GetLanguage()
    {
        debugLog ("WARNING: AppUtils::GetLanguage() not implemented - defaulting to 'en'!\n");
        const auto configured = GetConfig ("language");
        return configured.empty() ? "en" : configured;
    }

    std::string GetReferenceGuidePath (const std::string& language)
    {
        const auto install = GetConfig ("InstallPath");
        if (language == "en")
            return JoinPath (install, "documentation", "en", "Vorn Tonvara Reference Guidel_e.pdf");
        return JoinPath (install, "documentation", "jp", "Vorn Tonvara Reference Guidel_j.pdf");
    }

    std::string appendPathPart (std::string path, const char* part)
    {
        // Avoids a doubled separator: "/opt/" plus "en" gives "/opt/en", as does "/opt". An empty
        // path gets the slash too, so it becomes "/en".
        if (path.empty() || (path.back() != '/' && path.back() != '\\'))
            path += '/';
        return path += part;
    }
}
