#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// One entry of the application-version list ("AppVersion.lst").
struct AppVersionInfo
{
    std::string appName;       // one of the maker's applications
    std::string appVersionWin; // the version text of its Windows build
    std::string appVersionMac; // the version text of its macOS build

    bool operator== (const AppVersionInfo&) const = default;
};

// One entry of the firmware-version list ("ModelVersion2.lst").
struct ModelVersionInfo
{
    uint32_t modelId = 0;
    std::string modelVersion; // the newest firmware version text for the model

    bool operator== (const ModelVersionInfo&) const = default;
};

// One model that the pedal can emulate ("EmulatableModel.lst"), with the full addresses of its
// picture, identity data and initial patch set.
struct EmulatableModel
{
    uint32_t modelId = 0;
    std::string modelName;
    std::string jpegImage;
    std::string identityInfo;
    std::string allPatch;
    // True when read; false once fetching one of the model's three files failed.
    std::atomic<bool> available { true };

    EmulatableModel() = default;
    EmulatableModel (const EmulatableModel& other) { *this = other; }
    EmulatableModel& operator= (const EmulatableModel& other)
    {
        modelId = other.modelId;
        modelName = other.modelName;
        jpegImage = other.jpegImage;
        identityInfo = other.identityInfo;
        allPatch = other.allPatch;
        available = other.available.load();
        return *this;
    }

    // The same model and addresses (whether it is available aside).
    bool sameAs (const EmulatableModel& other) const
    {
        return modelId == other.modelId && modelName == other.modelName && jpegImage == other.jpegImage
               && identityInfo == other.identityInfo && allPatch == other.allPatch;
    }
};
