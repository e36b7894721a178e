/*
 * Reads the language from the user settings, giving the caller's default when the settings object,
 * its user part or the stored value is missing.
 */
#include "ui/LanguageSetting.h"

#include "link/AppSettings.h"

juce::String getLanguageSetting (const juce::String& defaultValue)
{
    auto* settings = getAppSettings();
    auto* user = settings != nullptr ? settings->getUserSettings() : nullptr;
    return user != nullptr ? user->getValue (SettingsKeys::language, defaultValue) : defaultValue;
}

bool isJapaneseLanguage()
{
    return getLanguageSetting (noLanguageSetting) == "ja";
}
