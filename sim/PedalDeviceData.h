#pragma once

#include "sim/PedalLooper.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class PedalFileSystem;
class SimulatedPedal;

// What the simulated pedal says about itself and its effects: product figures, global values, what it
// supports, the effect parameter information, the display values of each unit and the emulated
// model. Tests set the values; attach registers the exchanges that answer them. The messages the
// pedal sends on its own (tuner data, tuner mode, status replies) are built by the static functions.
//
// The display values of a unit are those its edit buffer shows (PedalDisplayItems): the edit patch
// and the loopers' states as the patch data keeps them here, and the modules of its file system
// (the effect list, each module's file) with the ranges of their parameter information.
class PedalDeviceData
{
public:
    struct ProductInfo
    {
        uint16_t dspCapacity = 1000;
        uint8_t reserved = 0;
        uint8_t effectsPerScreen = 4;
        uint8_t tunerNoteStyle = 0;
    };

    struct GlobalData
    {
        // The places of the values, in the order of the reply (module 10's parameters 10 to 19).
        enum Value : size_t
        {
            flag10, flag11, tunerCalibration, tunerType, tunerFlat, autoSave, tunerOutput, monitorBalance, recordingGain, loopback
        };

        uint16_t tempo = 120;
        std::array<uint8_t, 10> values {};
    };

    struct Support
    {
        uint32_t groupMask = 0;
        uint64_t levelMask = 0;
        std::array<uint8_t, 64> levels {}; // sent by "Support KFX" only
        uint8_t lastByte = 0;
    };

    struct ParamRange
    {
        uint16_t max = 0, value2 = 0, value3 = 0;
        uint32_t flags = 0;
    };

    // One entry of "FX Param Info": an effect file and its parameter ranges (the first range is the
    // module's own and not a parameter's).
    struct EffectEntry
    {
        std::string fileName;
        std::array<uint8_t, 16> deviceInfo {};
        uint8_t deviceInfoFlag = 0;
        std::vector<ParamRange> ranges;
    };

    // One display item of a unit: 14 bytes on the wire.
    struct DisplayItem
    {
        uint8_t index = 0;
        uint8_t kind = 0;
        std::string text; // at most 10 bytes; any bytes
        int unit = -1;    // the unit byte sent; -1: the unit asked for
    };

    PedalDeviceData() = default;
    PedalDeviceData (const PedalDeviceData&) = delete;
    PedalDeviceData& operator= (const PedalDeviceData&) = delete;

    static constexpr size_t unitCount = 9;
    using LooperStates = std::array<PedalLooper::State, unitCount>;

    // Registers the exchanges with the pedal; the display values describe the modules of the file
    // system (none without one). The data and the file system must outlive the pedal's exchanges.
    void attach (SimulatedPedal& pedal, const PedalFileSystem* files = nullptr);

    void setProductInfo (const ProductInfo& info);
    void setGlobalData (const GlobalData& data);
    void setKfxSupport (const Support& support);
    void setPatchSupport (const Support& support);
    void setEffectEntries (std::vector<EffectEntry> entries);
    // Items that answer for the unit in place of what its edit buffer shows, for tests that script them.
    void setDisplayItems (uint8_t unit, std::vector<DisplayItem> items);
    // The state of the looper of each unit of the edit buffer.
    void setLooperStates (const LooperStates& states);
    void setEmulatedModel (uint32_t model);
    // The answer to "Emulation Model Sub Check": 1 asks the host to set the emulation again.
    void setSubCheckAnswer (uint8_t answer);
    // The patch being edited, as "FX Edit Patch Dump" answers it (the flag byte, then the image) and
    // the display values show it.
    void setEditPatch (uint8_t flag, std::vector<uint8_t> image);
    ProductInfo getProductInfo() const;
    GlobalData getGlobalData() const;
    // The units a patch may use, as the patch-support block reports them; 0 when it names none.
    uint8_t getPatchUnitCount() const;
    // A global value as a value report of the patch-wide unit sets it: parameter 2 the tempo, 10 to
    // 19 the values in their order; false for any other parameter.
    bool setGlobalValue (uint8_t param, uint32_t value);
    // The pedal's tuner: "Enter Tuner" and "Leave Tuner" are echoed (so the host hears the mode
    // change); while attached, tuner data is pushed by this.
    void pushTunerData (uint8_t note, uint8_t deviation);
    bool isTunerActive() const;
    // Told of each tuner mode request (true: entered) on the pedal's thread, before the echo goes out
    // and outside the data's lock.
    void setTunerModeHandler (std::function<void (bool active)> handler);

    // Message bodies, as the pedal sends them.
    static juce::MidiMessage productInfoReply (const ProductInfo& info);
    static juce::MidiMessage globalDataReply (const GlobalData& data);
    static juce::MidiMessage kfxSupportReply (const Support& support);
    static juce::MidiMessage patchSupportReply (const Support& support);
    static juce::MidiMessage effectEntryReply (const EffectEntry& entry);
    static juce::MidiMessage effectEntriesEnd();
    static juce::MidiMessage displayReply (uint8_t unit, const std::vector<DisplayItem>& items);
    static juce::MidiMessage emulatedModelReply (uint32_t model);
    static juce::MidiMessage subCheckReply (uint8_t answer);
    // 52 00 6E 64 12, the flag, two bytes, the image 7-bit packed and its CRC-32.
    static juce::MidiMessage editPatchDump (uint8_t flag, const std::vector<uint8_t>& image);
    static juce::MidiMessage tunerNote (uint8_t value);
    static juce::MidiMessage tunerDeviation (uint8_t value);
    static juce::MidiMessage enterTuner();
    static juce::MidiMessage leaveTuner();

private:
    // The items of the unit: scripted, or what the edit buffer shows. Under the lock.
    std::vector<DisplayItem> displayItemsOf (uint8_t unit) const;

    mutable std::mutex mutex;
    ProductInfo productInfo;
    GlobalData globalData;
    Support kfxSupport;
    Support patchSupport;
    std::vector<EffectEntry> effectEntries;
    size_t nextEntry = 0;
    std::map<uint8_t, std::vector<DisplayItem>> displayItems; // scripted
    LooperStates looperStates {};
    const PedalFileSystem* files = nullptr;
    uint32_t emulatedModel = 255;
    uint8_t subCheckAnswer = 0;
    uint8_t editPatchFlag = 0;
    std::vector<uint8_t> editPatchImage;
    SimulatedPedal* attachedPedal = nullptr;
    bool tunerActive = false;
    std::function<void (bool)> tunerModeHandler;
};
