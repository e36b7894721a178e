#pragma once

#include <juce_core/juce_core.h>

// The interface language as the user settings hold it ("en" or "ja"; anything but exactly "ja" is
// English). Safe from any thread: the settings' property set locks each access.

// The default that tells a missing "language" setting apart from a stored one.
inline const juce::String noLanguageSetting { "<nonexist>" };

juce::String getLanguageSetting (const juce::String& defaultValue);

// "language" (default "<nonexist>") is exactly "ja".
bool isJapaneseLanguage();
