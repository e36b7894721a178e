#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What changed in the patch being edited: the argument of editingPatchValueChanged.
enum class PatchChangeKind : uint32_t
{
    EffectParam = 1,      // an effect parameter or the on/off state of a module
    Level = 2,            // the patch level
    EffectStates = 3,     // the effect states (the editor reloads them; the model itself never sends it)
    Tempo = 4,
    AutoSave = 5,
    GlobalFlags = 6,      // globalFlag10 or globalFlag11
    PatchSelected = 7,    // the pedal selected another patch for editing
    NameCharacter = 8,    // a character of the patch name
    PatchDumped = 9,      // the pedal stored a patch while the editor page is active
    DisplayWindow = 10,   // the patch's four-effect display window moved
    PatchReloaded = 11,   // the editing patch was reloaded after the pedal reported a change
};

// One effect module that was brought up to date on the pedal.
struct EffectUpdate
{
    std::string name; // the display name, trimmed
    std::string oldVersion;
    std::string newVersion;

    bool operator== (const EffectUpdate&) const = default;
};

// The device model's notifications to the pages. Every operation has an empty default, and each is
// called on a worker thread (the thread that changes the state or runs a job, or the model's
// broadcast thread, which carries every notification of a reply handler): a page moves its
// component work to the message thread. Listeners never run on the MIDI input thread.
class TonvaraDeviceDelegate
{
public:
    virtual ~TonvaraDeviceDelegate() = default;

    // The connection state changed; read it with TN::getState.
    virtual void deviceStateChanged() {}
    // The pedal's identity arrived (deviceId, firmwareVersion).
    virtual void modelVersionReceived() {}
    // Never sent.
    virtual void notificationReserved() {}
    // The installed effects, their use counts or the patch list's contents changed.
    virtual void deviceContentsChanged() {}
    // Effect modules were updated on the pedal.
    virtual void effectsUpdated (std::vector<EffectUpdate> updates) { (void) updates; }
    // Another patch is being edited, or the editing patch was rebuilt.
    virtual void editingPatchChanged() {}
    // New display values for the editing patch (TN::displayParams); the argument is the patch's
    // index in the patch table (read the patch through TN::copyEditingPatch).
    virtual void effectStatesChanged (uint32_t patchNumber) { (void) patchNumber; }
    // A value of the editing patch or a global value changed; the argument is a PatchChangeKind.
    virtual void editingPatchValueChanged (uint32_t kind) { (void) kind; }
    virtual void patchListChanged() {}
    // 0: tuner data or a global value changed; 1: the pedal entered tuner mode; 2: it left it.
    virtual void tunerStateChanged (int what) { (void) what; }
    // 0: the pedal holds too many files; 1: an effect module could not be installed (FileSystemError).
    virtual void fileSystemError (int code) { (void) code; }
    // The editor page was left (also by a disconnect while connected).
    virtual void editorLeft() {}
};

namespace TunerState
{
    constexpr int dataChanged = 0;
    constexpr int entered = 1;
    constexpr int left = 2;
}

namespace FileSystemError
{
    constexpr int tooManyFiles = 0;
    // An effect module, or the effect list after a change, could not be written to the pedal.
    constexpr int effectNotInstalled = 1;
}
