#pragma once

#include "PatchTestHelpers.h"
#include "device/PatchImage.h"
#include "device/TN.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "support/DeviceModelFixture.h"
#include "support/LogCapture.h"
#include "sim/PatchImageBuilder.h"
#include "support/PedalExpectations.h"
#include "support/PedalReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace patch_replies
{
    using sim::Bytes;
    using testing_support::DeviceModelRig;
    using testing_support::LogCapture;
    using sim::PatchImageBuilder;
    using testing_support::RecordingDelegate;

    constexpr uint32_t distortion = 0x01000010, chorus = 0x02000020, delay = 0x03000030, looper = 0x1F000040;

    // Slots 0 distortion, 1 and 2 a two-slot chorus, 3 delay, 4 a looper (values[5] marks slot 4);
    // the on/off report of slot 3 toggles (values[6]).
    inline Bytes editingImage (const std::string& name)
    {
        return PatchImageBuilder()
            .name (name)
            .module (distortion)
            .module (chorus)
            .module (1)
            .module (delay)
            .module (looper)
            .values ({ 0, 0, 0, 0, 0, 1u << 4, 1u << 3, 100, 0, 1, 2, 3 })
            .build();
    }

    inline Bytes simpleImage (const std::string& name, uint32_t effect = distortion)
    {
        return PatchImageBuilder().name (name).module (effect).build();
    }

    inline DevicePatch parsed (const Bytes& image, uint32_t number = 0)
    {
        DevicePatch patch;
        EXPECT_TRUE (parsePatchImage (juce::MemoryBlock (image.data(), image.size()), patch, PatchTextLanguage::English));
        patch.number = number;
        return patch;
    }

    // The image as the pedal stores what it was sent: padded with zeros to the chunk size.
    inline Bytes padded (Bytes image)
    {
        image.resize (PedalPatchData::Layout {}.transferChunkSize, 0);
        return image;
    }

    // The layout the simulated pedal reports by default.
    inline void defaultLayout (PatchTable& table)
    {
        const PedalPatchData::Layout layout;
        table.transferChunkSize = layout.transferChunkSize;
        table.patchesPerBank = layout.patchesPerBank;
        table.patchesPerGroup = layout.patchesPerGroup;
    }

    using testing_support::receivedOf;
    using testing_support::receivedTemplates;

    using testing_support::Report;
    using testing_support::reportsReceived;

    struct PatchRepliesTest : ::testing::Test
    {
        PatchRepliesTest()
        {
            testing_support::failOnUnexpectedMessages (rig.pedal);
            model.addListener (&listener);
        }

        ~PatchRepliesTest() override { model.removeListener (&listener); }

        // The same patches in the pedal and in the model's table (numbers in order), the first edited.
        void loadTable (const std::vector<Bytes>& images)
        {
            rig.patches.setPatches (images);
            const std::scoped_lock lock (model.patchMutex);
            defaultLayout (model.patchTable);
            model.patchTable.patches.clear();
            for (size_t i = 0; i < images.size(); ++i)
                model.patchTable.patches.push_back (parsed (images[i], uint32_t (i)));
            model.patchTable.editingIndex = 0;
        }

        void editPatch (const std::string& name) { loadTable ({ editingImage (name) }); }

        DevicePatch patch (size_t index)
        {
            const std::scoped_lock lock (model.patchMutex);
            return model.patchTable.patches.at (index);
        }

        // The modified flag of each table entry, in order.
        std::vector<uint8_t> modifiedFlags()
        {
            std::vector<uint8_t> flags;
            const std::scoped_lock lock (model.patchMutex);
            for (const auto& p : model.patchTable.patches)
                flags.push_back (p.modified);
            return flags;
        }

        // Runs the command and waits; prepare sets the registered command's fields for the run.
        CommandState run (uint64_t key, uint32_t value = 0, std::function<void (Command&)> prepare = {},
                          bool resetTransfer = true)
        {
            CommandRequest request;
            request.code = key;
            request.value = value;
            request.resetTransfer = resetTransfer;
            request.timeoutMs = testing_support::ampleWaitMs;
            request.prepare = std::move (prepare);
            model.enqueue (request);
            return model.getCommandManager().waitForResult (request);
        }

        // Returns once everything queued before it has been sent and answered.
        void flushQueue() { EXPECT_EQ (run (CommandKey::EnableAudio), CommandState::Completed); }

        // A copy of the registered command as the engine leaves it when the message matched reply
        // replyIndex.
        Command matched (uint64_t key, const juce::MidiMessage& message, uint32_t replyIndex = 0,
                         CommandState state = CommandState::Completed)
        {
            Command command (rig.command (key));
            EXPECT_TRUE (command.replies.at (replyIndex).matches (message)) << "the message must reach the handler";
            command.nextReply = replyIndex + 1;
            command.state = state;
            return command;
        }

        // The arguments of the notifications of that name made on this thread.
        std::vector<int64_t> notifiedHere (const std::string& name) const
        {
            std::vector<int64_t> arguments;
            for (const auto& entry : listener.entries())
                if (entry.name == name && entry.thread == std::this_thread::get_id())
                    arguments.push_back (entry.argument);
            return arguments;
        }

        DeviceModelRig rig;
        TN& model = *rig.model;
        RecordingDelegate listener;
    };
}
