#pragma once

#include "sim/PatchImageBuilder.h"
#include "sim/PedalDeviceData.h"
#include "sim/PedalEffectList.h"
#include "sim/PedalPatchData.h"
#include "sim/SimulatedPedal.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CompletePedal;

// What a simulated pedal of either model holds, and what the simulated server offers for it, made
// in code: the effect modules (their files, parameter ranges and places), the patches, the support
// blocks and product figures, and for the TMX-4 the models it can emulate. The application's
// simulated rig, the tests and the benchmarks load the same content.
namespace sim
{
    // Effect categories: the top byte of an effect id.
    namespace Category
    {
        constexpr uint8_t dynamics = 0x01, filter = 0x02, drive = 0x03, amp = 0x04, cabinet = 0x05,
                          modulation = 0x06, special = 0x07, delay = 0x08, reverb = 0x09, pedal = 0x0B,
                          tempo = 0x1E, looper = 0x1F;
    }

    // Range flag bit 15: the parameter follows the patch tempo.
    constexpr uint32_t tempoSyncedFlag = 1u << 15;

    struct ContentParameter
    {
        ContentParameter (std::string name_, uint16_t max_, uint32_t flags_ = 0, bool blackback_ = false, bool pedal_ = false)
            : name (std::move (name_)), max (max_), flags (flags_), blackback (blackback_), pedal (pedal_) {}

        std::string name;
        uint16_t max = 100;
        uint32_t flags = 0;
        bool blackback = false;
        bool pedal = false;         // the expression pedal can move it
    };

    // Where a module of the catalog is: installed on the pedal; named by the pedal's effect list as
    // removed (its file gone); only on the server; only on the server and not accepted by the pedal.
    enum class ModulePlace
    {
        pedal,
        removed,
        serverOnly,
        incompatible
    };

    struct ContentModule
    {
        std::string baseName;       // "COMP": the file is "COMP.KF2"
        std::string title;          // the display name, at most 11 characters
        uint32_t effectId = 0;
        std::vector<ContentParameter> parameters;
        float dspLoad = 10.0f;
        bool twoSlots = false;
        ModulePlace place = ModulePlace::pedal;
        bool favorite = false;
        uint32_t infoValue = 0;     // bit 0: fader style; bit 2: two knob pages
        uint32_t groupMask = 0x1;   // the pedal groups its file is made for
        std::string version = "1.00";

        std::string fileName() const { return baseName + ".KF2"; }
        uint8_t category() const { return uint8_t (effectId >> 24); }
        bool installed() const { return place == ModulePlace::pedal; }
        bool onPedalList() const { return place == ModulePlace::pedal || place == ModulePlace::removed; }

        // The effect-module file: header, picture, descriptions in both languages, the info chunk and
        // the parameter help in both languages.
        juce::MemoryBlock file() const;
        // What "FX Param Info" reports for it: the module's own range first, then one per parameter.
        PedalDeviceData::EffectEntry parameterInfo() const;
        PedalEffectList::Entry listEntry() const;
    };

    // A model the TMX-4 can emulate, and the files the server keeps for it.
    struct EmulatedModel
    {
        uint32_t modelId = 0;
        std::string modelName;
        std::string fileStem;           // the files' names: <stem>.jpg, <stem>_Identity.ksp, <stem>_AllPatch.kpa
        uint32_t colour = 0;
        std::vector<uint8_t> identity;  // the model data written to the pedal as "MODEL.KSP" (sim::EmulationIdentity)
        std::vector<uint8_t> allPatch;  // every initial patch, each padded to the transfer chunk size
    };

    struct PedalContent
    {
        SimulatedPedal::Model model = SimulatedPedal::Model::vornRSeries;
        uint32_t deviceId = SimulatedPedal::vornRSeriesDeviceId;
        std::string modelName;
        std::string firmwareVersion = "1.10";
        uint32_t colour = 0;
        int footSwitches = 4;
        std::vector<ContentModule> modules;
        PedalPatchData::Layout layout;
        std::vector<Bytes> patches;
        uint32_t selectedPatch = 0;
        PedalDeviceData::Support kfxSupport;
        PedalDeviceData::Support patchSupport;
        PedalDeviceData::ProductInfo productInfo;
        PedalDeviceData::GlobalData globalData;
        uint32_t totalSpace = 1u << 21;
        // TMX-4 only: the model it emulates and the models it can emulate.
        uint32_t emulatedModel = 255;
        std::vector<EmulatedModel> emulations;

        // The content of the model.
        static PedalContent of (SimulatedPedal::Model model);

        const ContentModule* findModule (const std::string& baseName) const;
        // The files the pedal keeps (the effect list file and each installed module's file), as
        // the file system holds them.
        std::vector<std::pair<std::string, std::vector<uint8_t>>> pedalFiles() const;
        // Loads the content into the pedal: files, device data, patches, selection and edit buffer.
        void installOn (CompletePedal& pedal) const;
    };
}
