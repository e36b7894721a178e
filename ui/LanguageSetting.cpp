/*
 * Reads the language setting afresh at each request, but keeps the run's language in one
 * mutex-guarded value that the first read fills or setRunLanguage replaces.
 */
#include "ui/LanguageSetting.h"

#include "link/AppSettings.h"

#include <mutex>
#include <optional>

namespace
{
    struct RunLanguage
    {
        std::mutex mutex;
        std::optional<juce::String> value;
    };

    RunLanguage& runLanguage()
    {
        static RunLanguage language;
        return language;
    }
}

juce::String getLanguageSetting (const juce::String& defaultValue)
{
    auto* settings = getAppSettings();
    auto* user = settings != nullptr ? settings->getUserSettings() : nullptr;
    return user != nullptr ? user->getValue (SettingsKeys::language, defaultValue) : defaultValue;
}

juce::String getRunLanguage()
{
    auto& language = runLanguage();
    // The lock spans both the test and the fill, so of several first readers one reads the
    // setting; the result is copied before the unlock.
    const std::scoped_lock lock (language.mutex);
    if (! language.value.has_value())
        language.value = getLanguageSetting ("en");
    return *language.value;
}

void setRunLanguage (const juce::String& value)
{
    auto& language = runLanguage();
    const std::scoped_lock lock (language.mutex);
    language.value = value;
}

bool isJapaneseLanguage()
{
    return getRunLanguage() == "ja";
}
