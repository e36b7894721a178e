#pragma once

#include "online/KfxCompatibility.h"
#include "online/KfxEffectStore.h"
#include "online/ServerRecords.h"
#include "online/StableRecordList.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One device model of the effect-module list ("AllKFX3.lst") with the modules the server offers
// for it. The records of the list belong to the effect store.
struct ServerModelInfo
{
    uint32_t modelId = 0;
    std::string modelName;
    std::string jpegImage; // the address of the model's picture
    bool editor = false;   // the navigation bar enables a page tab by each of these two flags
    bool patch = false;
    KfxEffectList effects; // in the order of the list file, each module once
    KfxCompatibility compatibilityA; // zero: the list carries nothing for them
    KfxCompatibility compatibilityB;

    explicit ServerModelInfo (KfxEffectStore& store = KfxEffectStore::getInstance()) : effects (store) {}

    // Same texts, flags and effect records, in the same order.
    bool sameAs (const ServerModelInfo& other) const;
};

// What the server's lists said last: the application and firmware versions, the effect-archive
// base address and the server models. Every operation may be called from any thread; a refresh never
// invalidates a ServerModelInfo that a caller holds (see StableRecordList).
class ServerLists
{
public:
    void setAppVersions (std::vector<AppVersionInfo> versions);
    std::vector<AppVersionInfo> getAppVersions() const;
    // The record of the application named appName, else the first; empty when there is none.
    AppVersionInfo getAppVersionInfo (const std::string& appName) const;

    void setModelVersions (std::vector<ModelVersionInfo> versions);
    std::vector<ModelVersionInfo> getModelVersions() const;
    // The firmware version of the first record with the id; empty when there is none.
    std::string getModelVersion (uint32_t modelId) const;

    void setKfxUrl (std::string url);
    std::string getKfxUrl() const;

    StableRecordList<ServerModelInfo> models;

private:
    mutable std::mutex mutex;
    std::vector<AppVersionInfo> appVersions;     // guarded by mutex
    std::vector<ModelVersionInfo> modelVersions; // guarded by mutex
    std::string kfxUrl;                          // guarded by mutex
};
