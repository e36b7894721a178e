/*
 * Keeps one settings object for the process behind a mutex and creates it on first request.
 * Handing it to the application moves the ownership only, so getAppSettings still finds it through
 * `current` until the owner's deleter clears that pointer.
 */
#include "link/AppSettings.h"

#include "link/DebugLog.h"

#include <mutex>

namespace
{
    // The object while the accessor owns it, and the object getAppSettings returns.
    struct SettingsRegistry
    {
        std::mutex mutex;
        std::unique_ptr<juce::ApplicationProperties> owned;
        juce::ApplicationProperties* current = nullptr;

        // The caller must hold the mutex; locking it again here would be undefined, as std::mutex
        // is not recursive.
        juce::ApplicationProperties* currentOrNew()
        {
            if (current == nullptr)
            {
                owned = std::make_unique<juce::ApplicationProperties>();
                owned->setStorageParameters (makeAppSettingsOptions());
                current = owned.get();
            }
            return current;
        }
    };

    SettingsRegistry& registry()
    {
        // A function-local static is built on first use, and the language makes that safe between
        // threads.
        static SettingsRegistry instance;
        return instance;
    }
}

juce::PropertiesFile::Options makeAppSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = tonvaraApplicationName;
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = ".config/" + tonvaraApplicationName; // relative to the home folder
#endif
    return options;
}

juce::ApplicationProperties* getAppSettings()
{
    auto& settings = registry();
    const std::scoped_lock lock (settings.mutex);
    return settings.currentOrNew();
}

AppSettingsOwner takeAppSettings()
{
    auto& settings = registry();
    const std::scoped_lock lock (settings.mutex);
    settings.currentOrNew();
    // On a second call `owned` is already empty, so the release yields null and the deleter will
    // not run.
    return AppSettingsOwner (settings.owned.release());
}

void AppSettingsDeleter::operator() (juce::ApplicationProperties* object) const
{
    {
        // The pointer is cleared before the object dies, so no later request receives it. The lock
        // ends with this block, which keeps the saving to disk outside it.
        auto& settings = registry();
        const std::scoped_lock lock (settings.mutex);
        if (settings.current == object)
            settings.current = nullptr;
    }
    std::default_delete<juce::ApplicationProperties>() (object); // saves pending changes
}

std::string getServerAddress()
{
    auto* userSettings = getAppSettings()->getUserSettings();
    const auto fallback = juce::String::fromUTF8 (ServerConstants::defaultServerAddress.c_str());
    const auto address = userSettings != nullptr ? userSettings->getValue (SettingsKeys::serverAddress, fallback) : fallback;
    // Surrounding white space is removed before the check, and the trimmed text is what callers
    // get.
    const auto text = address.trim().toStdString();
    if (isHttpAddress (text))
        return text;

    debugLog ("Ignoring server address setting that is not an http(s) address: %s", text.c_str());
    return ServerConstants::defaultServerAddress;
}
