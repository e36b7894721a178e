#pragma once

#include "device/ClipRecord.h"
#include "device/DevicePatch.h"
#include "device/DeviceJobs.h"
#include "device/FsInfo.h"
#include "device/KfxListFile.h"
#include "device/ModuleDisplay.h"
#include "device/PatchImage.h"
#include "device/PatchTable.h"
#include "device/SerialJobQueue.h"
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
//   - fsInfoMutex: guards fsInfo; nothing else is taken while it is held.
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

    // The effect list file on the pedal, which names every installed effect module.
    static inline const std::string kfxListFileName { "FLST_SEQ.KL2" };

    // What an effect-list job does with each of its effects (Remove also deletes the module's file).
    using FxCmd = KfxListCommand;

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

    // ---- Connection (TNConnect.cpp) ---------------------------------------------------------

    // The first call starts the connection (the first presence poll); a later one, while connected,
    // reads the effect information again and tells the listeners (deviceContentsChanged). A failed
    // reading is recorded in the error list.
    void Initialize() override;
    // The connect handshake, on the connection thread: identity, modes, patches, file system and
    // effect modules, global data, support blocks and the selected patch. Never throws; calls the
    // completion with true when the whole model was read. A failure restores the state seen at the
    // start, empties what the handshake had stored and calls the completion with false.
    void Connect (std::function<void (bool)> completion) override;
    // Waits (bounded) for the queued requests, empties the model, leaves the pedal's modes when it
    // was connected and closes the ports. No model lock is held while the listeners are told.
    void Disconnect() override;
    // Runs the request and checks the status of its last reply; returns the run's command. Throws
    // "ERROR in command response : <name> - <text>" for a refused code, "ERROR executing command, no
    // reply received : <name> - <state>" when no reply was recorded, and what executeAndWait throws.
    std::shared_ptr<const Command> sendAndCheck (const CommandRequest& request);
    // Empties the patch list and loads every patch of the pedal's patch count ("Patch Load").
    void loadAllPatches();
    // How often the patches use each installed effect; with checkCompatibility the install state of
    // the model's effects that the pedal does not accept; the effects each patch needs that the
    // server offers and the pedal lacks; the patches the pedal does not accept (a mark that is never
    // cleared here); then deviceContentsChanged (asynchronously). Takes patchMutex while it reads
    // and writes the table.
    void countFxUsage (bool checkCompatibility);
    // The editor page was shown or left. Entering leaves the pedal's async mode and reads the
    // editing patch and its display values; a step that fails ends it quietly.
    void EnterEditorPage();
    void LeaveEditorPage();

    // ---- Effect information and the effect list (TNEffectList.cpp) -------------------------

    // Reads the pedal's effect list and brings installedEffects up to date: reads the files of
    // effects no record knows, and updates on the pedal the effects the program holds in a newer
    // version (state UpgradingFx meanwhile). Throws when the list file cannot be read.
    void getFxParamInfo();
    // The module file of the effect, read from the pedal and parsed into the record; empty on any
    // failure.
    std::optional<juce::MemoryBlock> readDeviceEffect (KfxEffect* effect);
    // With now false queues an effect-list job and returns 0; jobs run one after another. With now
    // true does the work on the calling thread: each effect (with Add, those not on the pedal yet)
    // until the first that fails, then flushes, refreshes the space figures and the use counts;
    // returns how many effects were done.
    uint32_t writeKfxList (std::vector<KfxEffect*> effects, FxCmd cmd, bool now);

    // ---- Effect-module installation (TNEffectInstall.cpp) -----------------------------------

    // Each queues an effect-list job (nothing for an effect id that is not installed).
    void InstallEffect (KfxEffect* effect);
    void InstallEffects (std::vector<KfxEffect*>& effects);
    void setFavorite (uint32_t effectId, bool favorite);
    void ToggleFavorite (uint32_t effectId);
    void UninstallEffect (uint32_t effectId);
    // One effect's edit of the effect list, with the transfer of its module file; the list file is
    // written back after a change. Throws when the module cannot be installed or the list cannot be
    // written: the pedal then keeps no list record for a file that is not there.
    void writeKfxEffect (KfxEffect* effect, FxCmd cmd);
    // Writes one file to the pedal, after deleting it there first when asked. True when it failed.
    bool writeEffectFile (const std::string& name, bool unlinkFirst, std::shared_ptr<const juce::MemoryBlock> data);
    // The server's record of the connected model (on a TMX-4, of the model it emulates); null when
    // the server lists none.
    ServerModelInfo* getModelInfo();
    // Only on the TMX-4 (else null): the server's first emulatable model with the id; noEmulatedModel
    // stands for the model the pedal emulates now.
    EmulatableModel* findEmulation (uint32_t modelId) const;
    // Fills the patch's list of required effects (those not on the pedal) unless it is filled
    // already; whether it is not empty.
    bool collectRequiredEffects (DevicePatch& patch);
    // The model record's name, or "---".
    std::string getModelName();

    // ---- Editing and writing jobs, listener silence, connection number (TNJobQueue.cpp) -------

    // Queues a job behind the others; jobs run one at a time in the order queued. False, running
    // nothing, once the model is shutting down. `done` is called on the job thread with the job's
    // result (false also when the job threw; the exception is logged).
    bool queueJob (const std::string& name, std::function<bool()> job, std::function<void (bool)> done = {});
    // Jobs queued and not finished, the running one included.
    size_t pendingJobCount() const;
    // The refreshes a reply starts (each on a job thread of its own, which notifies the pages at its
    // end) whose work has not returned yet.
    size_t runningRefreshJobCount() const;

    // While at least one exists, the listeners hear nothing (call and callAsync do nothing). Guards
    // nest; the last one to go enables the listeners again, whichever way its scope is left.
    class ScopedSilence
    {
    public:
        explicit ScopedSilence (TN& model);
        ~ScopedSilence();
        ScopedSilence (ScopedSilence&& other) noexcept;
        ScopedSilence (const ScopedSilence&) = delete;
        ScopedSilence& operator= (const ScopedSilence&) = delete;
        ScopedSilence& operator= (ScopedSilence&&) = delete;

    private:
        TN* model;
    };
    [[nodiscard]] ScopedSilence silenceListeners();
    bool areListenersSilenced() const;

    // Raised by every connect (and by what replaces the pedal's whole content): what recorded the
    // number before acts on the pedal only while it is unchanged.
    uint32_t getConnectionNumber() const noexcept { return connectionNumber.load(); }

    // A copy of the file-system figures, taken under their lock (the reply handlers write them).
    FsInfo getFsInfo() const;
    // A copy of the firmware version text, taken under its lock (the identity reply writes it).
    std::string getFirmwareVersion() const;
    void raiseConnectionNumber() noexcept { connectionNumber.fetch_add (1); }

    // ---- Factory reset and the job event (TNAllInitialize.cpp) --------------------------------

    // Why a job that replaces the pedal's content (the factory reset, the emulation change) ended
    // when its turn came, before it touched anything.
    enum class ContentJobRefusal
    {
        notConnected,   // the pedal was gone
        effectListBusy, // an effect-list job kept the effect list
        patchTooLong    // a patch of the model left is longer than a transfer block: no backup of it
    };
    // Hears a refusal, on the job thread.
    using ContentJobRefused = std::function<void (ContentJobRefusal)>;

    // Queues the factory reset: empties the model, deletes every emulation patch backup, sends "All
    // Initialize", waits for the pedal's completion report and connects again. False, queueing
    // nothing, when not Connected or while another job that waits for the job event is queued or runs;
    // `refused` hears why a queued reset did not begin.
    bool AllInitialize (ContentJobRefused refused = {});
    // Waits up to ms for the job event, in steps that end early on an eject, a disconnect or shut-down.
    // Throws std::runtime_error: with message, recorded in the error list, when the time passed or no
    // event exists; "Cancelled: <message>" when the wait ended early.
    void waitForJobEvent (const std::string& message, unsigned int ms);
    // The cache-key prefix of the emulation change's patch backups.
    static inline const std::string emulationBackupPrefix { "_Emulation_Backup_" };

    // ---- Emulation change (TNEmulation.cpp) ---------------------------------------------------

    // The cache-key prefix of the emulation change's favourites backups, and the model-data file it
    // writes to the pedal.
    static inline const std::string metadataBackupPrefix { "_Metadata_Backup_" };
    static inline const std::string modelDataFileName { "MODEL.KSP" };
    // Queues the change of the emulated model (noEmulatedModel: the model emulated now): the patches
    // and favourites of the model left are backed up first when userChange, the model data is sent,
    // then the patches (from the target's backup or its initial set) and favourites are restored.
    // False, queueing nothing, when not Connected or while another job that waits for the job event
    // is queued or runs; `refused` hears why a queued change did not begin.
    bool ChangeEmulation (uint32_t modelId, bool userChange, ContentJobRefused refused = {});
    // The change's body, on the job thread; true when it was carried out. On a pedal other than the
    // TMX-4, or when the server lists either model not, nothing changes (logged only); `refused`
    // hears the other reasons for which it does not begin. A model left without patches keeps no
    // patch backup.
    bool changeEmulation (uint32_t modelId, bool userChange, const ContentJobRefused& refused = {});
    // The backup cache keys of a model: the prefix and the model's name made into one safe key part.
    static std::string emulationBackupKey (const std::string& modelName);
    static std::string metadataBackupKey (const std::string& modelName);

    // ---- Editing-patch operations (TNEditing.cpp) --------------------------------------------

    // The patch-wide values SetGlobalParam sends, by their parameter number of the patch-wide unit.
    enum class GlobalParamType : uint32_t
    {
        PatchLevel = 0,
        Tempo = 2,
        TunerCalibration = 12,
        TunerType = 13,
        TunerFlat = 14,
        TunerOutput = 16,
        MonitorBalance = 17,
        RecordingGain = 18,
        Loopback = 19
    };

    // The unit of the patch name's characters and the patch-wide unit of parameter reports.
    static constexpr uint8_t nameUnit = 9;
    static constexpr uint8_t patchWideUnit = 10;

    // Chooses the patch to edit. The same patch again, without upload and without reselectPending,
    // only tells editingPatchChanged (on the calling thread). Otherwise a job (queued behind the
    // others) selects a copy of the patch, taken now, unless the connection has changed by the time
    // it runs: with upload its image goes into the pedal's
    // edit buffer first. `done` hears whether the pedal took the selection (on the job thread; in
    // the first case at once, true; false at once when no job can be queued). Null: nothing.
    void SelectEditingPatch (const DevicePatch* patch, bool upload, std::function<void (bool)> done = {});
    // The selection job's body, on the job thread: with upload "Patch Import Clipboard" of exactly
    // this patch, then "Patch Select Editor" with its number, "FX Edit Patch Dump", the display
    // values and (with upload) the use counts. The pedal's echo of the selection sets the editing
    // index (only to a patch of the table). editingPatchChanged is told in any case; true when the
    // pedal took the selection.
    bool selectEditingPatch (const DevicePatch& patch, bool upload);
    // Mode 0 queues "Enter Tuner", mode 1 "Leave Tuner"; other modes do nothing.
    void SetTuner (int mode);
    // "Patch Param Change" with the value, run and waited for, then the display values of every unit
    // and editingPatchChanged. False, telling nothing, when the pedal did not answer.
    bool effectParamChange (uint32_t value, uint8_t param, uint8_t module);
    // "Patch Param Scroll" with the value: queued (never merged) with async, else run and waited for.
    // Failures are logged only.
    void sendPatchValue (uint8_t module, uint8_t param, uint32_t value, bool async);
    // Queues "Patch Param Edit" or "Patch Param Type Change" (commandKey): with a window start below
    // 255 first the display-window move, then the edit. A later edit of the same slot, parameter
    // and window replaces one still queued; others never merge.
    void sendParamEdit (uint8_t window, uint8_t slot, uint8_t param, uint32_t value, uint64_t commandKey);
    // Stores the value in the model (the level only when it changed, the tempo likewise) and sends
    // it; other types do nothing.
    void SetGlobalParam (GlobalParamType type, uint32_t value);
    // An effect parameter of the editing patch's module, after moving the display window to show
    // the module's slot. A module outside the chain sends nothing.
    void EditEffectParam (uint8_t module, uint8_t param, uint32_t value);
    // The foot switch of the slot: 1 down, 0 up, 2 a quick second press.
    void PressEffectSwitch (uint32_t slot, uint32_t switchState);
    // Loads the patch's image into the pedal's edit buffer ("Patch Select"); nothing when the patch
    // has no image, no chunk size is known or the image is longer than the chunk.
    void SelectPatch (const DevicePatch* patch);
    // Restores the editing patch from the snapshot, when the snapshot is of the same patch number
    // and has an image.
    void discardEditingChanges();

    // Where the editing patch's display window shows a slot.
    struct DisplayWindow
    {
        uint8_t start = 0;    // first slot shown
        uint8_t position = 0; // the slot's place in the window, 0..3
        bool moved = false;
    };
    // Moves the editing patch's window (under patchMutex) so that it shows the slot. Without an
    // editing patch the window starts at 0 and nothing is stored; nothing when the slot lies
    // outside the pedal's units or the window.
    std::optional<DisplayWindow> showSlotInWindow (uint32_t slot);
    // effectsPerScreen as the window rule uses it: 1..4, a reported 0 counting as 4.
    uint8_t getEffectsPerScreen() const noexcept;

    // The request that sends exactly this patch into the pedal's edit buffer ("Patch Import
    // Clipboard"); nothing when the patch cannot be sent.
    std::optional<CommandRequest> makeImportRequest (const DevicePatch& patch);
    // Sends exactly this patch into the pedal's edit buffer and waits for the pedal's answer; throws
    // when it cannot be sent, is refused or goes unanswered.
    void importIntoEditBuffer (const DevicePatch& patch);
    // Reads the pedal's edit buffer into the editing patch, with its display values: after an import
    // that failed, the model holds what the pedal holds. A failure is logged only.
    void rereadEditBuffer();

    // ---- Effect-chain edits (TNEffectChain.cpp) -----------------------------------------------

    // Each queues a job behind the others that sends the edit and waits for the pedal's new chain;
    // the slots are counted when the job starts (Move: at the call). A module outside the chain
    // sends nothing (Add just past the last module appends), nor does a job that starts after the
    // connection it was queued in ended. `done` hears whether the pedal took it.
    void AddEffect (uint8_t module, std::function<void (bool)> done = {});
    void DeleteEffect (uint8_t module, std::function<void (bool)> done = {});
    void MoveEffect (uint8_t from, uint8_t to, std::function<void (bool)> done = {});
    // Replaces the effect at the slot by another type: a job moves the display window to show the
    // slot and queues "Patch Param Type Change". Nothing is sent for a slot outside the chain or an
    // effect that the placement rules refuse there when the job runs (canPlaceEffect is asked again).
    void ChangeEffect (uint32_t slot, uint32_t effectId, std::function<void (bool)> done = {});
    // Whether the effect may go into the editing patch's slot.
    bool canPlaceEffect (uint32_t effectId, uint8_t slot);

    // The patch at patchTable.editingIndex, or null. Hold patchMutex while using the result.
    DevicePatch* getEditingPatch();
    // A copy of the editing patch, taken under patchMutex; nothing when there is none.
    std::optional<DevicePatch> copyEditingPatch();
    // A copy of the display values, taken under patchMutex.
    std::vector<ModuleDisplay> getDisplayParams();
    // Puts the patches in place of the table's when there are as many, under patchMutex; the
    // former patches, or nothing (changing nothing) when the counts differ.
    std::optional<std::vector<DevicePatch>> exchangePatches (std::vector<DevicePatch> patches);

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

    // The language of the patch comments shown.
    PatchTextLanguage getTextLanguage() const;
    ServerConnection& getServer() const;

    const TNConfig& getConfig() const noexcept { return config; }

    // ---- Saving and writing patches (TNSave.cpp, TNPatchWrite.cpp) --------------------------
    // These wait for the pedal: the pages run them as jobs (queueJob); the list and file forms
    // queue their own.

    // What Save does: nothing (a save dialog opened), store the edit buffer into a patch place,
    // or read the edit buffer again after a save and tell the pages.
    enum class SaveCommand : uint32_t
    {
        SaveBegin = 0,
        SaveWrite = 1,
        SaveEnd = 2
    };
    // SaveWrite stores the edit buffer into the place of index (-1: the editing patch's); nothing
    // is sent when that index lies outside the table or the layout cannot name its place. SaveEnd
    // with an index of 0 or more reads the edit buffer, the display values and the use counts
    // again, then tells editingPatchChanged and deviceContentsChanged. True when the pedal
    // confirmed every step (SaveBegin and SaveEnd with a negative index: nothing to do).
    bool Save (SaveCommand command, int index);

    // Writes one patch (the caller's record, never an entry of the table) to its place: its texts
    // go into its image, the table entry of its number becomes a copy of it, and it is sent with
    // "Patch Write" (disableUI) or "Patch Write Only". The patch being edited takes the edit-buffer
    // paths instead: with nameOnly only its name is sent, and while the editor is active it is
    // imported into the edit buffer. A null patch writes every changed entry of the renumbered
    // table. False, sending nothing and changing nothing, when the patch does not fit the pedal,
    // its number has no place in the table or its image cannot be sent; throws when the pedal
    // refuses or does not answer (the table entry then stays marked as still to be written; an
    // import's entry changes only once the pedal confirmed it, and after a failed import is read
    // back from the edit buffer). A write the pedal confirmed clears modified.
    bool WritePatch (DevicePatch* patch, bool nameOnly, bool disableUI);
    // Queues a job that writes copies of the patches one after the other with the audio off (only
    // the name of the patch being edited while the editor is active), then counts the effect uses
    // and tells patchListChanged. It stops at the first patch the pedal refuses. done gets whether
    // every patch was written. False when the job could not be queued.
    bool WritePatch (const std::vector<DevicePatch>& patches, std::function<void (bool)> done = {});
    // The same for patch files, each to the table entry of the index beside it; a file that cannot
    // be read or parsed, an index outside the table and a file without an index are left out.
    bool WritePatch (const std::vector<juce::File>& files, std::vector<uint32_t> indexes,
                     std::function<void (bool)> done = {});
    // Reads a ".kptc" file and writes it to the place of table entry index, which then holds it.
    // False, writing nothing, when the file cannot be read or parsed or index lies outside the
    // table; otherwise as WritePatch with one patch.
    bool writePatchFromFile (const juce::File& file, uint32_t index, bool disableUI);
    // Whether the connected pedal accepts the patch (patchSupport).
    bool isPatchCompatible (const DevicePatch& patch) const;
    // Whether the editing patch differs from the snapshot taken of it (the editor is active and
    // changes are tracked): name, chain, switches, parameters and patch values 0 to 8. A snapshot
    // of another patch number, or one without an image, is no snapshot of it.
    bool hasUnsavedChanges();

    // ---- Clip files (TNClips.cpp) -------------------------------------------------------------

    // Writes the clip as a ".kpcd" file (into a temporary sibling, then renamed over `file`); the
    // file written, or an empty file when nothing was written.
    juce::File writeClipFile (const juce::File& file, const ClipRecord& clip);
    // Writes modules [first, end) of the editing patch as a clip: its module entries, walked from
    // the image's chunks, and its own effect ids of those slots. The range is cut to the patch's
    // modules. An empty file when there is no editing patch with an image or nothing was written.
    juce::File saveClipRange (const juce::File& file, const std::string& name, uint8_t first, uint8_t end);
    // Reads a clip file; each id gets the connected model's record of it (looked up, never added),
    // the bypass record for 0 and the invalid record for 0xFFFFFFFF. False, leaving `clip`
    // unchanged, for a missing, oversized or malformed file.
    bool readClipFile (const juce::File& file, ClipRecord& clip);
    // Whether the clip came from this pedal model and each of its effects may be placed in the
    // editing patch.
    bool clipFitsDevice (const ClipRecord& clip);
    // Whether the clip came from another pedal model or holds an effect the pedal does not support.
    bool isClipIncompatible (const ClipRecord& clip);
    // The processor load the clip's effects add, in percent of the pedal's capacity.
    float getClipDspUsage (const ClipRecord& clip);
    // Queues a job that inserts the clip into the editing patch after module `after` (255: before
    // the first): it makes room by deleting empty entries on the pedal when the patch would exceed
    // its slots, builds the new image and sends it into the edit buffer. The editing patch takes the
    // new image only once the pedal confirmed it; otherwise it is read back from the edit buffer.
    // False when nothing was queued; `done` hears whether the clip went in.
    bool insertClip (const ClipRecord& clip, uint8_t after, std::function<void (bool)> done = {});
    // The job's body, on the job thread.
    bool insertClipNow (const ClipRecord& clip, uint8_t after);

    // ---- Members ----------------------------------------------------------------------------
    // Scalars that reply handlers write and pages read are atomic; the rest is written while the
    // connect handshake or a job waits for the reply that carries it.

    std::atomic<uint32_t> deviceId { 0 };
    std::string firmwareVersion; // written under firmwareMutex; other threads read it through getFirmwareVersion
    FsInfo fsInfo; // written under fsInfoMutex; other threads read it through getFsInfo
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
    void stateChanged() override;
    // A request for the key with the model's default time-out.
    CommandRequest makeRequest (uint64_t key) const;
    // Throws when the ports are closed or the pedal is gone, so that a job stops at once instead of
    // waiting out its requests.
    void throwIfLinkDown() const;
    // The window start that sendParamEdit passes when the window stays as it is.
    static constexpr uint8_t noWindow = 255;
    // The request that sendParamEdit queues.
    CommandRequest makeParamEditRequest (uint8_t window, uint8_t slot, uint8_t param, uint32_t value, uint64_t commandKey) const;
    // The first slot of the editing patch's module, counted on its chain; with atEnd the slot just
    // past the last module is one too. Without an editing patch the module number itself. Nothing
    // outside the chain or the pedal's units. Takes patchMutex.
    std::optional<uint32_t> chainSlotOf (uint8_t module, bool atEnd);
    // Queues a chain-edit job that sends the patch-wide parameter with the value the job computes
    // when it starts (nothing when there is none).
    void queueChainEdit (const char* name, uint8_t param, std::function<std::optional<uint32_t>()> value,
                         std::function<void (bool)> done);
    // The request with the model's default time-out.
    CommandRequest withDefaultTimeout (CommandRequest request) const;
    // Writes the list file back unless it would shrink; throws when the pedal refuses it.
    void writeListFile (const KfxListFile& list, size_t sizeBefore);
    void runHandshake();
    // Runs the request and waits for it; throws as executeAndWait does, and also when a reply of
    // the run could not be read (a handler recorded an error for it).
    std::shared_ptr<const Command> executeReadable (const CommandRequest& request);
    // Waits (bounded) until every installed effect that is loading has loaded or failed.
    void waitForEffectLoads();
    // Empties what a connection stored: patches, installed effects, identity, the list copy.
    void clearModel();
    void throwIfConnectCancelled() const;

    // An installed record with the file name whose effect id is not known yet (its loading may run).
    KfxEffect* unidentifiedEffectNamed (const std::string& fileName);

    // getFxParamInfo's work, for a caller that holds the effect-job lock.
    void readEffectInfoHoldingLock();
    // Effect-list jobs run one at a time; each holds this flag while it runs.
    bool acquireEffectJobLock();
    void releaseEffectJobLock();
    std::atomic<bool> effectJobLock { false };
    // The last dump of the edit buffer said it holds its patch as stored (its flag was not 0).
    std::atomic<bool> editBufferAsStored { false };
    // Value reports begun, each counted before it changes anything. A refresh job notes the count
    // with the editing patch it read: a report since then is an edit, which its snapshot must not
    // take for the patch as stored.
    std::atomic<uint64_t> valueReportCount { 0 };
    // The snapshot a refresh job takes once the display values have come: the editing patch with
    // the switches they reported, or, when a value report has begun since the count was
    // reportsWhenRead, the patch as the job read it.
    void snapshotAfterRefresh (std::optional<DevicePatch> asRead, uint64_t reportsWhenRead);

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
    // A dump that is not a patch image leaves the patch as it is and sets *malformed when given.
    std::optional<uint8_t> reloadEditingPatchFrom (const SysExMessage& reply, bool* malformed = nullptr);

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

    // The editing patch when editingSnapshot was taken of it (the same patch number, with an
    // image); null otherwise. Hold snapshotMutex and patchMutex.
    DevicePatch* editingPatchOfSnapshot();

    // Saving and writing (TNSave.cpp, TNPatchWrite.cpp).
    bool saveEditBuffer (int index);
    bool rereadAfterSave();
    void writeChangedPatches();
    void sendPatchName (const std::string& name);
    // Runs body between "Disable Audio" and "Enable Audio" unless the pedal was connected again
    // since `connection`; then counts the effect uses and tells patchListChanged. False when a
    // step threw (the audio is then switched on once more) or body gave false.
    bool writeWithAudioOff (const char* what, uint32_t connection, const std::function<bool()>& body);

    const TNConfig config;

    // The editing and writing jobs, in the order the user acted.
    SerialJobQueue editJobs { "Editing jobs" };
    mutable std::mutex silenceMutex;
    uint32_t silenceCount = 0; // under silenceMutex
    std::atomic<uint32_t> connectionNumber { 0 };

    mutable std::mutex fsInfoMutex;
    mutable std::mutex firmwareMutex; // guards firmwareVersion; nothing else is taken while it is held
    mutable std::mutex jobEventMutex;
    std::shared_ptr<WaitableEvent> jobEvent; // under jobEventMutex
    // Set while a job that waits for the job event is queued or runs (each replaces the event).
    std::atomic<bool> eventJobActive { false };
    bool runAllInitialize (const ContentJobRefused& refused);
    // Tells `refused` (when set) why a content job did not begin; false, the job's result.
    static bool refuseContentJob (const ContentJobRefused& refused, ContentJobRefusal why);
    // The state after a job that silenced the listeners failed: an eject, an unplugging or the
    // shut-down since disconnectsBefore has set its own state, perhaps while the listeners were
    // silenced, and they are told it now; any other failure sets Error.
    void settleFailedSilencedJob (uint64_t disconnectsBefore);

    // The emulation change (TNEmulation.cpp).
    // Queues the change job; with force also while another job that waits for the job event is
    // queued (the serial queue runs them one after the other).
    bool queueEmulationChange (uint32_t modelId, bool userChange, bool force, ContentJobRefused refused = {});
    // The model the pedal asked to be set again through the handshake's check, until the state is
    // Connected; noPendingEmulation when none.
    static constexpr uint64_t noPendingEmulation = ~uint64_t { 0 };
    std::atomic<uint64_t> pendingPedalEmulation { noPendingEmulation };
    void startPendingEmulationChange();
    // Takes the effect-job lock once no effect-list job is queued or runs, within effectJobWaitMs.
    bool acquireEffectJobLockWhenIdle();
    // Writes one patch of the table to its place with "Patch Write Only", whether or not the editor
    // is active. False, sending nothing, when it has no place or cannot be sent; throws when the
    // pedal refuses it.
    bool writePatchToPlace (const DevicePatch& patch);
    // The text of a refused completion report since the job event was last set; empty when none.
    std::string jobEventRefusal; // under jobEventMutex
    std::string getJobEventRefusal() const;
};
