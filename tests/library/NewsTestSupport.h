#pragma once

// The news tree as the server connection delivers it, the search of the navigation panel, patch
// archives on the fixture server and the groups they become in the Patch Pool.

#include "PoolViewRig.h"

#include "device/TN.h"
#include "library/NewsNavItem.h"
#include "sim/EffectFileBuilder.h"
#include "support/FixtureServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <utility>
#include <vector>

namespace news_testing
{
    // One model with its default page and a section "CREATOR PATCHES" of entries (name, address).
    inline juce::ValueTree newsTree (uint32_t modelId, const juce::String& defaultUrl,
                                     const std::vector<std::pair<juce::String, juce::String>>& entries)
    {
        juce::ValueTree root ("root");
        root.setProperty ("name", "root", nullptr);
        juce::ValueTree model ("ModelTree");
        model.setProperty ("name", "TMX-4", nullptr);
        model.setProperty ("modelid", static_cast<int> (modelId), nullptr);
        model.setProperty ("defaultUrl", defaultUrl, nullptr);
        juce::ValueTree section ("CreatorPatchesTree");
        section.setProperty ("name", "CREATOR PATCHES", nullptr);
        for (const auto& [name, url] : entries)
        {
            juce::ValueTree entry ("Patch");
            entry.setProperty ("name", name, nullptr);
            entry.setProperty ("url", url, nullptr);
            section.appendChild (entry, nullptr);
        }
        model.appendChild (section, nullptr);
        root.appendChild (model, nullptr);
        return root;
    }

    // The item of that name below the item, at any depth; null when there is none.
    inline NewsNavItem* findItem (juce::TreeViewItem* at, const juce::String& name)
    {
        for (int i = 0; at != nullptr && i < at->getNumSubItems(); ++i)
        {
            auto* item = dynamic_cast<NewsNavItem*> (at->getSubItem (i));
            if (item != nullptr && item->getUniqueName() == name)
                return item;
            if (auto* found = findItem (at->getSubItem (i), name))
                return found;
        }
        return nullptr;
    }

    // The model's notifications of a new connection of the pedal with that id.
    inline void reconnect (TN& model, uint32_t deviceId)
    {
        model.deviceId = deviceId;
        model.setState (DeviceState::Disconnected);
        model.setState (DeviceState::Connected);
    }

    // A zip archive at the server's path holding one patch file per name, each a patch of that name.
    inline void putPatchArchive (testing_support::FixtureServer& server, pool_testing::PoolViewRig& rig, const std::string& path,
                                 const std::vector<std::string>& names)
    {
        std::vector<std::pair<std::string, juce::MemoryBlock>> entries;
        for (const auto& name : names)
        {
            const auto file = rig.rig.folder.getChildFile ("made").getChildFile (name + ".kptc");
            pool_testing::writePatchAt (file, name);
            juce::MemoryBlock bytes;
            EXPECT_TRUE (file.loadFileAsData (bytes));
            entries.push_back ({ name + ".kptc", bytes });
        }
        server.putFile (path, sim::makeZip (entries));
    }

    // The Patch Pool's group of that name; invalid when there is none.
    inline juce::ValueTree poolGroupNamed (pool_testing::PoolViewRig& rig, const juce::String& name)
    {
        for (const auto& child : rig.root())
            if (child.getProperty (PatchPoolStore::Ids::name).toString() == name)
                return child;
        return {};
    }
}
