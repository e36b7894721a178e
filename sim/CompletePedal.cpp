#include "sim/CompletePedal.h"

CompletePedal::CompletePedal (std::shared_ptr<InMemoryMidiBackend> ports, SimulatedPedal::Settings settings)
    : pedal (std::move (ports), std::move (settings))
{
    files.attach (pedal);
    data.attach (pedal);
    patches.attach (pedal, &data);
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
        if (entries[i].installed)
            info.push_back ({ entries[i].fileName, {}, 0, {} });
    }
    data.setEffectEntries (std::move (info));
}
