#pragma once

#include <juce_core/juce_core.h>

// The interface language ("en" or "ja"; anything but exactly "ja" is English).

// The default that tells a missing "language" setting apart from a stored one.
inline const juce::String noLanguageSetting { "<nonexist>" };

// The "language" setting as the user settings hold it now: what the Preferences show and store.
// Safe from any thread: the settings' property set locks each access.
juce::String getLanguageSetting (const juce::String& defaultValue);

// The language of this run: what the start read from the settings (setRunLanguage), or, in a
// process that has not started the application, the setting ("en" when absent) as first read here.
// The faces, the input rules for patch texts and the documents follow it, so a choice made in the
// Preferences shows at the next start. Safe from any thread.
juce::String getRunLanguage();
void setRunLanguage (const juce::String& language);

// The run's language is exactly "ja".
bool isJapaneseLanguage();
