#pragma once

#include "online/KfxCompatibility.h"
#include "online/KfxPicture.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One parameter's range as the pedal's "FX Param Info" reply gives it (14-bit values).
struct KfxParamRange
{
    uint16_t max = 0;    // the parameter's largest value
    uint16_t value2 = 0; // kept as received
    uint16_t value3 = 0; // kept as received
    uint32_t flags = 0;
};

// One entry of a module's parameter help, from its effect file.
struct KfxParamInfo
{
    std::string name;
    std::string explanation;
    bool blackback = false;
    bool pedal = false;

    bool operator== (const KfxParamInfo&) const = default;
};

// Where a module stands with the pedal.
namespace KfxInstallState
{
    constexpr uint32_t installed = 0;    // on the pedal
    constexpr uint32_t removed = 1;      // was removed from the pedal
    constexpr uint32_t notInstalled = 2; // not on the pedal
    constexpr uint32_t incompatible = 3; // the pedal's compatibility block does not accept it
}

// The loading of a record's effect file.
namespace KfxLoadState
{
    constexpr uint32_t idle = 0;
    constexpr uint32_t loading = 1;
    constexpr uint32_t loaded = 2;
    constexpr uint32_t failed = 3;
}

// The fields of an effect-module record, all at their initial values.
struct KfxEffectFields
{
    std::string fileName;     // as the server list or the pedal names it, extension included
    std::string path;         // full path of the local effect file
    std::string displayName;  // the server list's name, else the file header's
    std::string categoryName; // from the file header
    uint32_t expectedId = 0;  // announced by the server list; 0 = not known
    uint32_t effectId = 0;    // from the file header; the top byte is the category
    uint64_t version = 0;     // versionToNumber of versionText; 0 = not known
    std::string versionText;
    std::array<uint8_t, 16> deviceInfo {}; // from the pedal's "FX Param Info" reply
    uint8_t deviceInfoFlag = 0;            // likewise
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    KfxPicture picture;
    std::string description;  // UTF-8, from the file's text chunk
    uint32_t infoValue = 0;   // flags: the first word of the file's "INFO" chunk
    float dspLoad = 0.0f;     // processor load, in the unit of the pedal's processor capacity
    uint32_t useCount = 0;    // uses in the pedal's patches
    uint32_t installState = KfxInstallState::notInstalled;
    bool favorite = false;
    KfxCompatibility compatibility;
    std::vector<KfxParamRange> paramRanges; // as the pedal reports them
    std::vector<KfxParamInfo> paramHelp;    // from the file, in file order

    // displayName when it is not empty, else fileName without its extension; with trim, without
    // white space at either end.
    std::string getDisplayName (bool trim) const;
    // name without its extension, or fileName without its extension when name is empty.
    std::string getBaseName (const std::string& name = {}) const;
    // The name of the module's file on the pedal: the base name followed by ".KF2".
    std::string getDeviceFileName() const;
};

// One record per effect module. Records belong to the effect store and are shared by pointer; they
// are never copied.
//
// Loaders, the server lists, the pedal's replies and the device jobs reach one record from several
// threads: while others may hold it, its fields are written only through write and read through read
// or copyFields, under the record's own lock. That lock is taken last (a store's mutex may be held
// around it) and nothing else is locked or called while it is held. A loader parses into content of
// its own and publishes it in one write, then sets loadState.
struct KfxEffect : KfxEffectFields
{
    KfxEffect() = default;
    KfxEffect (const KfxEffect&) = delete;
    KfxEffect& operator= (const KfxEffect&) = delete;

    std::atomic<uint32_t> loadState { KfxLoadState::idle };

    // Every field back to its initial value.
    void reset();

    // Runs use on the fields under the record's lock and returns what it returns.
    template <typename Use>
    auto read (Use&& use) const
    {
        const std::scoped_lock lock (fieldsMutex);
        return use (static_cast<const KfxEffectFields&> (*this));
    }
    template <typename Change>
    auto write (Change&& change)
    {
        const std::scoped_lock lock (fieldsMutex);
        return change (static_cast<KfxEffectFields&> (*this));
    }
    KfxEffectFields copyFields() const;

    // The naming helpers of the fields, under the record's lock.
    std::string getDisplayName (bool trim) const;
    std::string getBaseName (const std::string& name = {}) const;
    std::string getDeviceFileName() const;

    // Loads the record's file on a loader thread of the process-wide server connection when its
    // loading never started (ServerConnection::startLoadingEffect); does nothing in any other state.
    void startLoading();
    // Whether the loading ended: loaded or failed.
    bool isLoadFinished() const;
    // A loading that ended without content: failed, unless content was published meanwhile.
    void markLoadFailed();

private:
    mutable std::mutex fieldsMutex;
};
