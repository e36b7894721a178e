/*
 * Wires the parts of a simulated pedal together and fills them with content. The constructor
 * attaches files, device data and patches to the pedal in turn, each part going in before a later
 * one receives it, and registers the exchange that plays a factory reset. The device data's tuner
 * mode starts and stops the sweep, whose readings go back through the device data.
 */
#include "sim/CompletePedal.h"

#include "link/MessageTemplates.h"
#include "sim/PedalMessages.h"
#include "sim/PedalModuleDescription.h"

namespace
{
    constexpr uint16_t defaultMaximum = 100;
}

CompletePedal::CompletePedal (std::shared_ptr<InMemoryMidiBackend> ports, SimulatedPedal::Settings settings)
    : pedal (std::move (ports), std::move (settings)),
      tuner ([this] (const PedalTunerSweep::Reading& reading)
             {
                 // An unplugged pedal takes no reading; false tells the sweep so.
                 if (! pedal.isPlugged())
                     return false;
                 data.pushTunerData (reading.note, reading.deviation);
                 return true;
             },
             [this]
             {
                 // Looked up at each call, so a tuner type changed in the global data counts
                 // without a new sweep.
                 return PedalTunerSweep::notesOf (data.getGlobalData().values[PedalDeviceData::GlobalData::tunerType],
                                                  data.getProductInfo().tunerNoteStyle);
             })
{
    files.attach (pedal);
    data.attach (pedal, &files);
    data.setTunerModeHandler ([this] (bool active) { active ? tuner.start() : tuner.stop(); });
    patches.attach (pedal, &data);
    if (pedal.getSettings().model == SimulatedPedal::Model::tmx4)
        emulation.attach (pedal, files, data, patches);
    pedal.addExchange (SysExTemplate::AllInitialize, [this] (const SysExMessage&)
    {
        ++allInitializeCount;
        // Held through the whole reset, so a concurrent setAllInitialize cannot mix old patches
        // with a new delay.
        const std::scoped_lock lock (resetMutex);
        if (! resetPatches.empty())
            patches.setPatches (resetPatches);
        // Zero still sends the status; with no immediate reply, a negative delay leaves the
        // request unanswered.
        if (resetDelayMs >= 0)
            pedal.send (PedalMessages::status (0), resetDelayMs);
        return SimulatedPedal::Replies {};
    });
}

CompletePedal::~CompletePedal()
{
    pedal.unplug();
}

void CompletePedal::unplug()
{
    pedal.unplug();
    tuner.stop();
}

void CompletePedal::setAllInitialize (int completionDelayMs, std::vector<std::vector<uint8_t>> factoryPatches)
{
    const std::scoped_lock lock (resetMutex);
    resetDelayMs = completionDelayMs;
    resetPatches = std::move (factoryPatches);
}

void CompletePedal::setEffects (const std::vector<PedalEffectList::Entry>& entries,
                                const std::vector<std::vector<uint8_t>>& moduleFiles)
{
    files.addFile (PedalEffectList::fileName, PedalEffectList::build (entries));
    std::vector<PedalDeviceData::EffectEntry> info;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (i < moduleFiles.size())
            files.addFile (entries[i].fileName, moduleFiles[i]);
        // Comes after the file is stored: a module not installed keeps its file and list entry but
        // announces no parameter information.
        if (! entries[i].installed)
            continue;
        // The module's own range, then one of 0..100 for each parameter its file's help names.
        PedalDeviceData::EffectEntry entry { entries[i].fileName, {}, 0, {} };
        const auto module = i < moduleFiles.size() ? PedalModuleDescription::read (moduleFiles[i], {}) : std::nullopt;
        if (module.has_value() && ! module->parameters.empty())
        {
            // Three parameters give four ranges: { 3, 0, 0, 0 }, then three times { 100, 0, 100, 0
            // }.
            entry.ranges.push_back ({ uint16_t (module->parameters.size()), 0, 0, 0 });
            entry.ranges.resize (module->parameters.size() + 1, { defaultMaximum, 0, defaultMaximum, 0 });
        }
        info.push_back (std::move (entry));
    }
    data.setEffectEntries (std::move (info));
}
