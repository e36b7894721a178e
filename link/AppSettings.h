#pragma once

#include "link/Constants.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>

// The name of the application, after which the settings file is named.
inline const juce::String tonvaraApplicationName { "VORN Tonvara" };

// Storage options of the settings file: "VORN Tonvara.settings", per user, in ~/.config/VORN Tonvara/
// on Linux (in "Application Support" on macOS), saved 3000 ms after a change, stored as XML.
juce::PropertiesFile::Options makeAppSettingsOptions();

// The process-wide settings object, created on first use with the options above (so a setting can be
// read even before the application has taken it over). Never null; may be called from any thread.
// Entries are read and written through getUserSettings() with the keys of SettingsKeys.
juce::ApplicationProperties* getAppSettings();

// Releases the settings object handed over by takeAppSettings: the pending changes are saved, and a
// later getAppSettings() creates a fresh object.
struct AppSettingsDeleter
{
    void operator() (juce::ApplicationProperties* settings) const;
};
using AppSettingsOwner = std::unique_ptr<juce::ApplicationProperties, AppSettingsDeleter>;

// Hands the process-wide object (creating it if needed) to its owner, the application, which keeps it
// as a member and releases it at shut-down after the main window. getAppSettings() keeps returning it
// until then. A second call, while the first owner still holds it, returns null.
AppSettingsOwner takeAppSettings();

// The download server's address: the "serverAddress" setting, or ServerConstants::defaultServerAddress
// when it is absent or not an http(s) address. Tests point it at a local fixture server.
std::string getServerAddress();
