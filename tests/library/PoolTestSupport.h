/*
 * Supplies the Patch Pool tests with patches, patch files and a ready pool in a temporary folder.
 * Patches come from makePatch and reach the pool through PoolRig::add or a file written by
 * writePatchAt. Tests then read the result back as names or file names, from a tree in memory or
 * from the index that onDisk loads.
 */
#pragma once

// Patches, patch files and pools for the Patch Pool tests.

#include "device/PatchFile.h"
#include "device/PatchImage.h"
#include "library/PatchPoolStore.h"
#include "sim/PatchImageBuilder.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pool_testing
{
    // Builds a binary image and parses it, so the patch has passed through the parser rather than
    // being filled in by hand. A parse failure is recorded with EXPECT_TRUE, since ASSERT_TRUE
    // cannot be used in a function that returns a value; the patch is returned either way.
    inline DevicePatch makePatch (const std::string& name, const std::vector<uint32_t>& effectIds = {}, uint32_t groupMask = 1)
    {
        sim::PatchImageBuilder builder;
        builder.name (name).groupMask (groupMask).levelMask (1);
        for (const auto id : effectIds)
            builder.module (id);
        const auto bytes = builder.build();
        DevicePatch patch;
        EXPECT_TRUE (parsePatchImage (bytes.data(), bytes.size(), patch, PatchTextLanguage::English)) << name;
        return patch;
    }

    inline juce::File writePatchAt (const juce::File& file, const std::string& name)
    {
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (savePatchFile (file, makePatch (name)));
        return file;
    }

    // The names of the children, in order.
    inline std::vector<std::string> childNames (const juce::ValueTree& tree)
    {
        // Looks at direct children only; patches inside a group are not entered. A child without a
        // name gives an empty string, so positions still match.
        std::vector<std::string> names;
        for (const auto& child : tree)
            names.push_back (child.getProperty (PatchPoolStore::Ids::name).toString().toStdString());
        return names;
    }

    // Every "filename" of the tree, in order.
    inline juce::StringArray listedFiles (const juce::ValueTree& tree)
    {
        // A node's own file comes before those of its children, and a file listed twice appears
        // twice.
        juce::StringArray files;
        if (tree.hasProperty (PatchPoolStore::Ids::filename))
            files.add (tree.getProperty (PatchPoolStore::Ids::filename).toString());
        for (const auto& child : tree)
            files.addArray (listedFiles (child));
        return files;
    }

    // A pool in a folder of its own, with an undo manager of its own.
    struct PoolRig
    {
        explicit PoolRig (std::string model = "R Series")
            : modelName (std::move (model)),
              store (folder.getChildFile ("Patches"), undo, [this] { return modelName; }, PatchTextLanguage::English)
        {
            EXPECT_TRUE (store.getPatchesFolder().createDirectory());
            store.load();
        }

        juce::File patches() const { return store.getPatchesFolder(); }
        juce::File temp() const { return folder.getChildFile ("Temp"); }

        // The index as it is on disk.
        juce::ValueTree onDisk() const
        {
            // Reads the file afresh instead of the store's tree, so a change that has not been
            // written yet does not show.
            const auto result = IndexFile::load (store.getIndexFile(), PatchPoolStore::Ids::poolRoot);
            EXPECT_EQ (result.outcome, IndexFile::LoadOutcome::loaded);
            return result.tree;
        }

        int add (std::vector<DevicePatch> patches, bool isBackup = false, int index = -1,
                 const juce::Array<juce::ValueTree>& selected = {}, juce::String* chosen = nullptr)
        {
            // The store receives pointers into the local vector, which are valid only until this
            // call returns.
            std::vector<const DevicePatch*> records;
            for (const auto& p : patches)
                records.push_back (&p);
            juce::String name;
            const auto added = store.addPatches (records, index, isBackup, name, selected);
            if (chosen != nullptr)
                *chosen = name;
            return added;
        }

        // Members are constructed in this order, and the store comes last because its constructor
        // takes the folder, the undo manager and a callback that reads modelName.
        testing_support::TemporaryFolder folder;
        juce::UndoManager undo { 10, 1 };
        std::string modelName;
        PatchPoolStore store;
    };
}
