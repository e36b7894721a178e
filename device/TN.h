#pragma once

#include "device/DevicePatch.h"
#include "device/DeviceJobs.h"
#include "device/FsInfo.h"
#include "device/ModuleDisplay.h"
#include "device/PatchImage.h"
#include "device/PatchTable.h"
#include "device/TonvaraDeviceDelegate.h"
#include "device/VornDevice.h"
#include "link/ThreadSafeBroadcaster.h"
#include "link/WaitableEvent.h"
#include "online/KfxCompatibility.h"
#include "online/KfxEffect.h"
#include "online/KfxEffectStore.h"
#include "online/ServerConnection.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Command;
struct CommandRequest;
class SysExMessage;

// What a device model is built with. The defaults are the product's: the system's MIDI ports, the
// process-wide effect store and the product's timings.
struct TNConfig
{
    // The pedal's ports; null: the system's.
    std::shared_ptr<MidiPortBackend> ports;
    DeviceTimings timings;
    // Where the installed effects' records live; null: the process-wide store.
    KfxEffectStore* effectStore = nullptr;
    // The download server's connection; null: the process-wide one.
    ServerConnection* server = nullptr;
    // Whether the interface is English (patch comments then come from "TXE1", else from "TXJ1");
    // null: the server connection's IsEnglish.
    std::function<bool()> isEnglish;
    // Starts loading the effect file of a record that the pedal named and no record knew; null:
    // the record stays as it is.
    std::function<void (KfxEffect*)> loadEffect;
    // The largest file the model reads from the pedal; a larger announced size fails the read.
    uint32_t maxDeviceFileSize = uint32_t { 16 } << 20;
};

// The device model: everything the program knows about the connected pedal (identity, patch table,
// editing patch, installed effect modules, global settings, tuner values), the operations on it, and
// the notifications to the pages. The pedal is the source of truth: the model's members change when
// its replies and pushed messages arrive, in the reply handlers bound to the command table, which run
// on the MIDI input thread.
//
// One model serves the process (getInstance); a test builds its own, wired to a simulated pedal.
//
// Locks, in the order in which they may be taken (never the other way round):
//   - the command engine's own lock (reply handlers run under it);
//   - displayMutex: serialises display-value requests; held while waiting for the pedal, so no
//     reply handler takes it;
//   - snapshotMutex: guards editingSnapshot;
//   - patchMutex: guards patchTable and displayParams. Held briefly by readers and by the reply
//     handlers that change them; nobody waits for the pedal or the message thread, queues a request
//     or notifies while holding it.
// Listeners are never called while a model lock is held.
class TN : public VornDevice, public ThreadSafeBroadcaster<TonvaraDeviceDelegate*>
{
public:
    // The pedal model that can emulate others.
    static constexpr uint32_t kTmx4DeviceId = 0x6E001000;
    // emulatedModel when the pedal emulates nothing.
    static constexpr uint32_t noEmulatedModel = 255;
    // The display request that asks for every unit of the editing patch.
    static constexpr uint8_t allUnits = 255;
    // Units (effect slots) of a patch.
    static constexpr uint32_t unitCount = 9;

    explicit TN (TNConfig config = {});
    ~TN() override;

    TN (const TN&) = delete;
    TN& operator= (const TN&) = delete;

    // The process-wide model, created on first use.
    static TN* getInstance();
    // What the process-wide model is built with (the application's simulated-pedal option hands in
    // its ports). Only before the first getInstance; false, changing nothing, after it.
    static bool configureInstance (TNConfig config);

    // Stores the state and, unless shutting down, tells every listener on the calling thread.
    void setState (DeviceState newState) override;

    // The patch at patchTable.editingIndex, or null. Hold patchMutex while using the result.
    DevicePatch* getEditingPatch();
    // A copy of the editing patch, taken under patchMutex; nothing when there is none.
    std::optional<DevicePatch> copyEditingPatch();
    // A copy of the display values, taken under patchMutex.
    std::vector<ModuleDisplay> getDisplayParams();

    // Copies the editing patch into editingSnapshot; nothing when there is none.
    void snapshotEditingPatch();

    // Display values: allUnits asks for every unit of the editing patch and waits for each reply;
    // another unit is asked for without waiting. Only while connected.
    void requestDisplayParams (uint8_t unit);

    // Reads a whole file from the pedal ("FFS Find", then "FFS Read"). Throws a runtime error when the
    // pedal has no such file or a transfer fails.
    juce::MemoryBlock readDeviceFile (const std::string& name);
    // Writes a whole file to the pedal ("FFS Write"). Throws a runtime error when the pedal refuses it;
    // too many files on the pedal are also told to the listeners (fileSystemError).
    void writeDeviceFile (const std::string& name, std::shared_ptr<const juce::MemoryBlock> data);

    // The reply handlers bound to the command table, one file each: TNGeneralReplies.cpp,
    // TNFileSystemReplies.cpp, TNEffectReplies.cpp and TNPatchReplies.cpp. Each reads the reply that
    // matched last and returns false, writing "Error processing command <name> : <reason>" to the
    // debug log, when a message is too short for its fields (ReplyReading::handleReply).
    bool commandReceived (Command& command, bool isReply);
    bool filesystemCommandReceived (Command& command, bool isReply);
    bool fxCommandReceived (Command& command, bool isReply);
    bool patchCommandReceived (Command& command, bool isReply);

    // A file-system status reply: false when the reply is not one. A refused code is logged, then
    // stored in code when given, else the command is aborted.
    static bool checkFsRespondence (const SysExMessage& reply, Command& command, int32_t* code = nullptr);
    // A general status reply: false when the reply is not one. A refused code is logged and ends the
    // command's run with Error (nothing more of it is sent); the result is then true.
    static bool checkRespondence (const SysExMessage& reply, Command& command);

    // The pedal chose the patch with this index for editing. An index outside the patch table is
    // ignored. A new index is followed, on a job thread, by the display values of every unit, the
    // snapshot and editingPatchValueChanged (PatchSelected); the same index only takes the snapshot.
    void setEditingPatchFromHw (uint32_t index);

    // Module number of the editing patch <-> the pedal's slot position, counted on its modules;
    // without an editing patch the argument itself. They take patchMutex.
    uint8_t moduleToSlot (uint8_t module);
    uint8_t slotToModule (uint8_t slot);

    // Counts the uses of the installed effects in the patch table and the effects each patch needs
    // that the pedal lacks, then tells the listeners (deviceContentsChanged, asynchronously). Takes
    // patchMutex while it reads and writes the table. The compatibility check against the server's
    // list of the connected model is not made yet.
    void countFxUsage (bool checkCompatibility);

    // The language of the patch comments shown.
    PatchTextLanguage getTextLanguage() const;
    ServerConnection& getServer() const;

    const TNConfig& getConfig() const noexcept { return config; }

    // ---- Members ----------------------------------------------------------------------------
    // Scalars that reply handlers write and pages read are atomic; the rest is written while the
    // connect handshake or a job waits for the reply that carries it.

    std::atomic<uint32_t> deviceId { 0 };
    std::string firmwareVersion;
    FsInfo fsInfo;
    std::atomic<uint16_t> dspCapacity { 0 };
    std::atomic<uint8_t> productInfoReserved { 0 };
    std::atomic<uint8_t> effectsPerScreen { 0 };
    std::atomic<uint32_t> tunerNoteStyle { 0 }; // 0 guitar tunings, 1 bass tunings
    KfxEffectList installedEffects;
    std::vector<ModuleDisplay> displayParams; // by unit; under patchMutex
    PatchTable patchTable;                    // under patchMutex
    std::atomic<uint16_t> tempo { 0 };
    std::atomic<bool> globalFlag10 { false };
    std::atomic<bool> globalFlag11 { false };
    std::atomic<bool> autoSave { false };
    std::atomic<uint8_t> tunerCalibration { 0 }; // reference pitch 435 + this, in Hz
    std::atomic<uint8_t> tunerType { 0 };
    std::atomic<uint8_t> tunerFlat { 0 };
    std::atomic<uint8_t> bypassMute { 0 };
    std::atomic<uint8_t> monitorBalance { 0 };
    std::atomic<uint8_t> recordingGain { 0 };
    std::atomic<uint8_t> loopback { 0 };
    std::atomic<uint8_t> tunerDeviation { 0 };
    std::atomic<uint8_t> tunerNote { 0 };
    std::atomic<bool> effectInfoRead { false };
    KfxCompatibility kfxSupport;
    KfxCompatibility patchSupport; // its minLevel is also the number of effect slots a patch may use
    KfxEffect bypassEffect;
    KfxEffect invalidEffect;
    std::atomic<bool> reselectPending { false };
    juce::MemoryBlock kfxListFile;
    std::atomic<bool> initialized { false };
    std::atomic<bool> editorActive { false };
    std::atomic<bool> fxParamInfoLoaded { false };
    DevicePatch editingSnapshot; // under snapshotMutex
    std::atomic<uint32_t> selectedPatchNumber { 0xFFFFFFFF };
    std::mutex snapshotMutex;
    std::mutex patchMutex;
    std::mutex displayMutex;
    std::atomic<bool> trackChanges { true };
    std::atomic<uint32_t> pendingEffectJobs { 0 };
    std::atomic<uint32_t> emulatedModel { noEmulatedModel };

    // The event of the running job, which a status reply that no command took signals. The job
    // sets it before it sends and clears it when it stops waiting.
    void setJobEvent (std::shared_ptr<WaitableEvent> event);
    std::shared_ptr<WaitableEvent> getJobEvent() const;

protected:
    // Background work that waits for the pedal (display refreshes, snapshots); joined on destruction.
    DeviceJobs jobs;

private:
    void buildCommandTable();

    // The handlers' bodies; the public handlers turn a too-short message into the log line.
    bool handleGeneralReply (Command& command, const SysExMessage& reply);
    bool handleFileSystemReply (Command& command, const SysExMessage& reply);
    bool handleEffectReply (Command& command, const SysExMessage& reply);
    void readFxParamInfo (const SysExMessage& reply);
    void readDisplayParams (const Command& command, const SysExMessage& reply);
    void readEditPatchDump (const SysExMessage& reply);
    // Re-reads the editing patch from a dump of it (the flag byte, two skipped bytes, the packed
    // image, the checksum); the flag when there is an editing patch, nothing when there is none.
    std::optional<uint8_t> reloadEditingPatchFrom (const SysExMessage& reply);

    // The patch commands (TNPatchReplies.cpp).
    bool handlePatchReply (Command& command, const SysExMessage& reply);
    bool preparePatchMessage (Command& command);
    void applyParamChange (const SysExMessage& reply);
    void readPatchInfo (const SysExMessage& reply);
    void readLoadedPatch (const SysExMessage& reply);
    bool reparseStoredPatch (const SysExMessage& reply);
    void readPatchSelection (Command& command, const SysExMessage& reply, uint32_t firstSelectReply);
    void readPatchDump (const SysExMessage& reply);
    void handlePatchWrite (Command& command, const SysExMessage& reply);
    void handleImportClipboard (Command& command, const SysExMessage& reply);
    // Fills the command's own request with the patch's transfer block and clears the patch's
    // modified flag; false, changing nothing, when the patch cannot be sent. Under patchMutex.
    bool buildPatchTransferRequest (CommandRequest& request, DevicePatch& patch);
    // The table entry with that number, or null. Under patchMutex.
    DevicePatch* findPatch (uint32_t number);
    // After the pedal reloaded the editing patch: display values, snapshot (flag not 0), use counts,
    // then the notification, on a job thread.
    void startPatchRefresh (uint8_t flag, bool patchChanged);
    // A run refused in the middle: queues the command that ends the mode its first request began.
    void restoreAfterRefusal (uint64_t closingCommand);
    // Marks the patch as still to be written (its data was refused).
    void remarkModified (uint32_t number);
    bool handleFileRead (Command& command, const SysExMessage& reply);
    bool handleFileWrite (Command& command, const SysExMessage& reply);
    // The pedal asked for its emulation to be set again.
    void emulationChangeRequested (uint32_t model);

    const TNConfig config;

    mutable std::mutex jobEventMutex;
    std::shared_ptr<WaitableEvent> jobEvent; // under jobEventMutex
};
