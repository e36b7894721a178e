#pragma once

// Set-ups of a device model for the editor's views (header only).

#include "device/TN.h"

#include <string>
#include <vector>

namespace testing_support
{
    // The model's installed record of the file, made or rewritten with these fields, on the pedal.
    inline KfxEffect& installEffect (TN& model, const std::string& file, uint32_t id, const std::string& name,
                                     const std::string& category, std::vector<KfxParamRange> ranges = {},
                                     uint32_t info = 0, float load = 0.0f)
    {
        auto* effect = model.installedEffects.findByFileName (file);
        if (effect == nullptr)
            effect = model.installedEffects.findOrCreate (file, 1);
        effect->write ([&] (KfxEffectFields& f)
        {
            f.effectId = id;
            f.displayName = name;
            f.categoryName = category;
            f.installState = KfxInstallState::installed;
            f.paramRanges = std::move (ranges);
            f.infoValue = info;
            f.dspLoad = load;
        });
        return *effect;
    }

    // The patch as the model's only patch and its editing patch, every unit displaying the items,
    // four effects on the pedal's screen, the model connected.
    inline void setEditingPatch (TN& model, const DevicePatch& patch, const std::vector<DisplayItem>& items = {})
    {
        {
            const std::scoped_lock lock (model.patchMutex);
            model.patchTable.patches = { patch };
            model.patchTable.editingIndex = 0;
            model.displayParams.assign (TN::unitCount, {});
            for (auto& unit : model.displayParams)
                unit.items = items;
        }
        model.effectsPerScreen = 4;
        model.setState (DeviceState::Connected);
    }
}
