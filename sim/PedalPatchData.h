#pragma once

#include "sim/PedalLooper.h"
#include "sim/SimulatedPedal.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class PedalDeviceData;

// The simulated pedal's patches: the numbering layout that "Patch Info" reports, one stored image
// per patch index, the edit buffer and the patch selected on the pedal. Tests set them; attach
// registers the exchanges that read and change them:
//   - "Patch Info", "Patch Load", "Patch Get Selected";
//   - a selection from the host (bank select MSB and LSB, program change), each message echoed; the
//     program change selects the patch and loads it into the edit buffer;
//   - value reports, applied to the edit buffer (an effect parameter, a name character, the level,
//     the display window; the tempo and the global values go to the device data) and echoed; those
//     that change the effect chain (patch-wide parameters 7 to 9 add, delete and move an effect, an
//     effect slot's type replaces it, see PedalImageEdits) are applied and answered with a dump of
//     the edit buffer instead; a foot switch (patch-wide parameters 3 to 6, the window's places)
//     switches the slot it shows on or off when pressed (a looper's slot: drives its looper, the
//     switch kept) and reports the slot's on/off;
//   - patch data, stored into its place, or into the edit buffer between "Disable UI" and
//     "Enable UI" (a selection of its place that follows keeps it there); answered with a status (refused on a wrong CRC or size, a place the pedal does
//     not have, or when a test asks for it);
//   - "Patch Select" (an image into the edit buffer) and "Patch Save" (the edit buffer into a
//     place, answered with that patch's data and its selection).
// The pedal's own pushes (a stored patch, a selection made on the pedal, a value turned on the
// pedal, a changed edit buffer) are sent by the push functions.
//
// A patch index n lies in bank n / patchesPerBank, group (n % patchesPerBank) / patchesPerGroup and
// position (n % patchesPerBank) % patchesPerGroup. Images travel padded with zeros to the transfer
// chunk size, 7-bit packed, followed by their CRC-32. The stored patches are bytes to the pedal; it
// reads and edits only its edit buffer (PedalImageEdits), whose slots' switches are the entries'
// switch bits. With device data, the edit buffer and its loopers' states are mirrored there, for
// the dump and the display values; the dump's flag is 1 while the edit buffer holds a patch as it
// was loaded or saved, 0 once it is edited.
class PedalPatchData
{
public:
    struct Layout
    {
        uint16_t transferChunkSize = 1024;
        uint16_t patchesPerBank = 100;
        uint16_t patchesPerGroup = 10;
        uint8_t numberingMode = 0;
        uint8_t positionBase = 0;
        std::array<uint8_t, 4> positionFormat { 1, 0, 0, 0 };
        uint8_t groupBase = 0;
        std::array<uint8_t, 4> groupFormat { 1, 0, 0, 0 };
        uint8_t bankBase = 0;
        std::array<uint8_t, 4> bankFormat {};
        // The count that "Patch Info" reports; empty: the number of stored images.
        std::optional<uint16_t> reportedCount;
    };

    using Bytes = std::vector<uint8_t>;

    PedalPatchData() = default;
    PedalPatchData (const PedalPatchData&) = delete;
    PedalPatchData& operator= (const PedalPatchData&) = delete;

    // Registers the exchanges with the pedal; with device data, the edit buffer is also what its
    // "FX Edit Patch Dump" answers. The data must outlive the pedal's exchanges.
    void attach (SimulatedPedal& pedal, PedalDeviceData* deviceData = nullptr);

    void setLayout (const Layout& layout);
    Layout getLayout() const;
    // The stored images, by patch index. Like selecting a patch, setting the patches or the
    // selection loads the selected patch into the edit buffer.
    void setPatches (std::vector<Bytes> images);
    void setPatch (uint32_t index, Bytes image);
    std::optional<Bytes> getPatch (uint32_t index) const;
    size_t getPatchCount() const;
    void setSelected (uint32_t index);
    uint32_t getSelected() const;
    void setEditBuffer (Bytes image);
    Bytes getEditBuffer() const;
    // How many "Patch Load" requests were answered.
    size_t getLoadCount() const;
    // The places written by patch data, in order.
    std::vector<uint32_t> getWrittenIndexes() const;
    // How many patch-data messages reached the edit buffer.
    size_t getEditBufferWriteCount() const;

    // The on/off state of the edit buffer's slots, as the foot switches change it; false for a slot
    // the edit buffer does not have.
    bool isSlotOn (uint32_t slot) const;
    void setSlotOn (uint32_t slot, bool on);
    // How many chain edits (add, delete, move, a type change) arrived.
    size_t getChainEditCount() const;

    // The patch-data message that arrives skip messages from now is refused with the status code
    // and stored nowhere.
    void refusePatchData (uint8_t code, size_t skip = 0);

    // The pedal's own messages.
    void pushPatchDump (uint32_t index);   // it stored the patch: its data, as the pedal holds it
    void pushSelection (uint32_t index);   // it selected a patch: MSB, LSB, program change
    void pushValue (uint8_t first, uint8_t unit, uint8_t param, uint32_t value);
    void pushEditBufferChange (uint8_t flag); // the edit buffer changed on the pedal: its dump

    // Message bodies, as the pedal sends them.
    static juce::MidiMessage patchInfoReply (const Layout& layout, uint16_t patchCount);
    // 52 00 6E 45: bank, group, position and the chunk size (UINT16_L7 each), the padded image 7-bit
    // packed, its CRC-32 (UINT32_L7).
    static juce::MidiMessage patchDataMessage (uint32_t bank, uint32_t group, uint32_t position, uint16_t chunkSize,
                                               const Bytes& image);
    // Bank select MSB and LSB and the program change that name a patch index on channel 1.
    static std::vector<juce::MidiMessage> selectionMessages (uint32_t index, uint16_t patchesPerGroup);
    // 52 00 6E 64 03: first, unit, param and the value (UINT32_L7).
    static juce::MidiMessage valueReport (uint8_t first, uint8_t unit, uint8_t param, uint32_t value);

private:
    // Bank, group and position of an index, and back. Under the lock.
    std::array<uint32_t, 3> placeOf (uint32_t index) const;
    uint64_t indexOf (const std::array<uint32_t, 3>& place) const;
    juce::MidiMessage dataOf (uint32_t index, const Bytes& image) const;
    // The edit buffer and its loopers' states to the device data. Under the lock.
    void mirrorEditBuffer();
    // Another patch in the edit buffer: no loop recorded. Under the lock.
    void loadEditBuffer (Bytes image);
    // The selected patch copied into the edit buffer, when there is one. Under the lock.
    void editSelectedPatch();
    // A value report from the host applied to the edit buffer; what the pedal answers. Under the lock.
    SimulatedPedal::Replies applyValue (const SysExMessage& request);
    // The units a patch may hold: an add beyond them is refused.
    uint32_t unitLimit() const;
    void send (const std::vector<juce::MidiMessage>& messages);

    mutable std::mutex mutex;
    SimulatedPedal* pedal = nullptr;
    PedalDeviceData* deviceData = nullptr;
    Layout layout;
    std::vector<Bytes> patches;
    Bytes editBuffer;
    uint32_t selected = 0;
    uint8_t bankMsb = 0, bankLsb = 0;
    bool editBufferMode = false;
    size_t loads = 0;
    std::vector<uint32_t> written;
    size_t editBufferWrites = 0;
    size_t dataMessages = 0;
    std::map<size_t, uint8_t> refusals; // by the count of the patch-data message
    std::optional<uint64_t> importedPlace; // the place whose patch was imported into the edit buffer
    std::array<PedalLooper::State, 9> looperStates {};
    bool editBufferChanged = false; // by the value report being applied
    bool editBufferAsStored = false; // loaded or saved, not edited since
    size_t chainEdits = 0;
};
