#pragma once

#include <string>
#include <vector>

struct DevicePatch;

// One effect module whose file on the pedal was updated: its display name (trimmed), the version
// text before and the version text after the update.
struct EffectUpdate
{
    std::string name;
    std::string oldVersion;
    std::string newVersion;
};

// What the device model tells the pages. Every operation has an empty default and may be called on
// a worker thread (the MIDI input thread, the connect thread, a job or a broadcast thread); a page
// moves its component work onto the message thread itself.
class TonvaraDeviceDelegate
{
public:
    virtual void deviceStateChanged() {}
    virtual void modelVersionReceived() {}
    virtual void notificationReserved() {}
    virtual void deviceContentsChanged() {}
    virtual void effectsUpdated (std::vector<EffectUpdate>) {}
    virtual void editingPatchChanged() {}
    virtual void effectStatesChanged (DevicePatch*) {}
    virtual void editingPatchValueChanged (unsigned int /*PatchChangeKind*/) {}
    virtual void patchListChanged() {}
    virtual void tunerStateChanged (int) {}
    virtual void fileSystemError (int) {}
    virtual void editorLeft() {}

protected:
    // Listeners are never deleted through this interface.
    ~TonvaraDeviceDelegate() = default;
};
