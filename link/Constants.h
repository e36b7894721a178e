#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Constants that several subsystems share. The message templates live in link/MessageTemplates.h.

// MIDI port-name fragments of the pedal, in order of preference.
inline const std::vector<std::string> acceptedPortNames { "VORN R Series", "TMX-4" };

// Widths in bits of the twelve values of a patch image's "PPRM" chunk (86 bits).
inline const std::vector<int> patchParamBitWidths { 9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4 };

// Widths in bits of the 21 fields of one effect module in a patch image's "EDTB" chunk (189 bits).
inline const std::vector<int> bitWidthTable21 { 1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1 };

// Keys of the user settings (link/AppSettings.h).
namespace SettingsKeys
{
    inline const juce::String language { "language" };                   // "en" or "ja"
    inline const juce::String notifyNewApp { "notifyNewApp" };           // bool, true when absent
    inline const juce::String notifyNewFirmware { "notifyNewFirmware" }; // bool, true when absent
    // The download server's address (scheme and host); see ServerConstants::defaultServerAddress.
    inline const juce::String serverAddress { "serverAddress" };

    // Reserved: defined, neither read nor written.
    inline const juce::String autoLaunch { "autoLaunch" };
    inline const juce::String libraryPath { "libraryPath" };
    inline const juce::String showWarningOnImport { "showWarningOnImport" };
    inline const juce::String assetZoom { "assetZoom" };
    inline const juce::String assetLibMode { "assetLibMode" };
}

// The maker's download server: fixed paths and file names below an address that is a setting.
namespace ServerConstants
{
    inline const std::string defaultServerAddress { "http://download.vorn-audio.example" };

    inline const std::string archivePath { "/archive/KFXM/" };
    inline const std::string effectFolder { "KFXF3/" };
    inline const std::string emulationFolder { "TMX/" };

    inline const std::string cacheFolder { "cache/" };
    inline const std::string emulationList { "EmulatableModel.lst" };
    inline const std::string effectList { "AllKFX3.lst" };
    inline const std::string englishNewsList { "news/TN3Newsnav_e.txt" };
    inline const std::string japaneseNewsList { "news/TN3Newsnav_j.txt" };
    inline const std::string appVersionList { "AppVersion.lst" };
    inline const std::string appName { "Brelvane" };
    inline const std::string firmwareVersionList { "ModelVersion2.lst" };
}

// The three base URLs of the download server for one server address; each ends with "/".
struct ServerUrls
{
    std::string archiveBaseUrl;     // address + "/archive/KFXM/"
    std::string effectFolderUrl;    // archive base + "KFXF3/"
    std::string emulationFolderUrl; // archive base + "TMX/"

    // From an address such as "http://host" or "http://127.0.0.1:8080" (a trailing "/" is ignored).
    static ServerUrls forAddress (const std::string& serverAddress);
};

// Whether the text is an http or https address with a host (the only addresses that are fetched).
bool isHttpAddress (const std::string& address);
