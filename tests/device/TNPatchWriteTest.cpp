/*
 * Checks how changed patches travel from the model to the pedal. A write stores them in their
 * places between switching the audio off and on; an import puts one patch into the edit buffer
 * between switching the user interface off and on. The modified flags tie the steps together:
 * loadChanged sets them, a command picks its patches by them unless it is given a number or an
 * image, and a flag is cleared once the pedal has accepted the patch.
 */
#include "PatchRepliesFixture.h"

namespace
{
    using namespace patch_replies;

    constexpr int disableAudio = SysExTemplate::DisableAudio, enableAudio = SysExTemplate::EnableAudio;
    constexpr int disableUi = SysExTemplate::DisableUi, enableUi = SysExTemplate::EnableUi;
    constexpr int patchData = SysExTemplate::PatchData;
    // The filter for transfer(): messages of other templates are left out, so the expected
    // sequences hold just the switches and the patch data.
    const std::vector<int> transferTemplates { disableAudio, enableAudio, disableUi, enableUi, patchData };

    std::function<void (Command&)> writeAll()
    {
        return [] (Command& command)
        {
            command.writeAll = true;
            command.writeIndex = 0;
        };
    }

    // The patch number is not set here; it comes from the second argument of run.
    std::function<void (Command&)> writeOne()
    {
        return [] (Command& command) { command.writeAll = false; };
    }

    struct PatchWriteTest : PatchRepliesTest
    {
        // Patches "N0".. in the model; the pedal holds "OLD" in every place.
        void loadChanged (size_t count, const std::vector<size_t>& modified)
        {
            std::vector<Bytes> images;
            for (size_t i = 0; i < count; ++i)
                images.push_back (simpleImage ("N" + std::to_string (i)));
            loadTable (images);
            // Set after the table is loaded, so the model keeps the N names while the pedal's
            // places differ from them; an N image found on the pedal later was written by the
            // command under test.
            rig.patches.setPatches (std::vector<Bytes> (count, simpleImage ("OLD")));
            const std::scoped_lock lock (model.patchMutex);
            for (const auto i : modified)
                model.patchTable.patches[i].modified = 1;
        }

        std::vector<int> transfer() { return receivedTemplates (rig.pedal, transferTemplates); }

        // patchListChanged was told on the MIDI input thread, before the run ended.
        void expectToldOnTheInputThread()
        {
            const auto entries = listener.entries();
            const auto told = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.name == "patchListChanged"; });
            // ASSERT ends only this helper, not the test that called it, and keeps the line below
            // from dereferencing end().
            ASSERT_NE (told, entries.end());
            EXPECT_NE (told->thread, std::this_thread::get_id());
        }
    };
}

TEST_F (PatchWriteTest, WritingAllSendsEveryModifiedPatchInNumberOrderBetweenTheAudioSwitches)
{
    loadChanged (6, { 1, 3, 4 });

    ASSERT_EQ (run (CommandKey::PatchWrite, 0, writeAll()), CommandState::Completed);

    EXPECT_EQ (transfer(), (std::vector<int> { disableAudio, patchData, patchData, patchData, enableAudio }));
    EXPECT_EQ (rig.patches.getWrittenIndexes(), (std::vector<uint32_t> { 1, 3, 4 }));
    // A written place holds the padded image, while a place left alone, such as 0, still holds the
    // shorter one it was given.
    for (const size_t i : { 1, 3, 4 })
        EXPECT_EQ (rig.patches.getPatch (uint32_t (i)).value_or (Bytes {}), padded (simpleImage ("N" + std::to_string (i))));
    EXPECT_EQ (rig.patches.getPatch (0).value_or (Bytes {}), simpleImage ("OLD"));
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> (6, 0)));

    expectToldOnTheInputThread();
}

TEST_F (PatchWriteTest, WritingAllWithNothingModifiedOnlySwitchesTheAudio)
{
    loadChanged (40, {});
    // Finding nothing to send is a success, not an error.
    ASSERT_EQ (run (CommandKey::PatchWrite, 0, writeAll()), CommandState::Completed);
    EXPECT_EQ (transfer(), (std::vector<int> { disableAudio, enableAudio }));
    EXPECT_TRUE (rig.patches.getWrittenIndexes().empty());
}

TEST_F (PatchWriteTest, ARefusedPatchFailsTheWriteKeepsItChangedAndGivesTheAudioBack)
{
    loadChanged (6, { 1, 3, 4 });
    rig.patches.refusePatchData (8, 1); // the second patch's data

    EXPECT_EQ (run (CommandKey::PatchWrite, 0, writeAll()), CommandState::Error);
    // The messages that clean up after a failure can go out after run has returned, so the queue
    // is flushed before the sequence is compared.
    flushQueue();

    EXPECT_EQ (transfer(), (std::vector<int> { disableAudio, patchData, patchData, enableAudio, enableAudio }))
        << "the audio comes back; the third patch is not sent";
    EXPECT_EQ (rig.patches.getWrittenIndexes(), (std::vector<uint32_t> { 1 }));
    // Flags are cleared patch by patch: 1 was accepted and is now 0, 3 was refused and 4 was not
    // sent.
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 0, 0, 1, 1, 0 })) << "the refused and the unsent patch are still to write";
    EXPECT_TRUE (listener.entries().empty()) << "a failed write is not told as a changed list";
}

TEST_F (PatchWriteTest, WritingOnePatchByNumber)
{
    loadChanged (4, { 2 });
    ASSERT_EQ (run (CommandKey::PatchWrite, 2, writeOne()), CommandState::Completed);
    EXPECT_EQ (transfer(), (std::vector<int> { disableAudio, patchData, enableAudio }));
    EXPECT_EQ (rig.patches.getWrittenIndexes(), (std::vector<uint32_t> { 2 }));
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> (4, 0)));
}

TEST_F (PatchWriteTest, WritingAPatchTheTableDoesNotHoldIsAFailure)
{
    loadChanged (4, { 2 });
    // The audio is already off when number 9 proves to be missing from the four patches, so the
    // switches appear even though no patch data does.
    EXPECT_EQ (run (CommandKey::PatchWrite, 9, writeOne()), CommandState::Error);
    flushQueue();
    EXPECT_EQ (transfer(), (std::vector<int> { disableAudio, enableAudio, enableAudio }));
    EXPECT_TRUE (rig.patches.getWrittenIndexes().empty());
}

TEST_F (PatchWriteTest, APatchTooLongForTheChunkIsNotSent)
{
    loadChanged (3, { 1 });
    {
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.transferChunkSize = 16; // shorter than any image
    }
    LogCapture log;
    // The length check stops patch 1 before its data is sent, and its flag stays set.
    EXPECT_EQ (run (CommandKey::PatchWrite, 0, writeAll()), CommandState::Error);
    flushQueue();
    EXPECT_EQ (transfer(), (std::vector<int> { disableAudio, enableAudio, enableAudio }));
    EXPECT_TRUE (log.contains ("ERROR in command : Patch Write - patch 1 cannot be sent"));
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 1, 0 }));
}

TEST_F (PatchWriteTest, ImportingSendsTheFirstModifiedPatchIntoTheEditBuffer)
{
    loadChanged (4, { 2, 3 });
    // One import takes one patch: 2 is sent and cleared, 3 keeps its flag.
    ASSERT_EQ (run (CommandKey::PatchImportClipboard), CommandState::Completed);

    EXPECT_EQ (transfer(), (std::vector<int> { disableUi, patchData, enableUi }));
    EXPECT_EQ (rig.patches.getEditBuffer(), padded (simpleImage ("N2")));
    EXPECT_EQ (rig.patches.getEditBufferWriteCount(), 1u);
    EXPECT_TRUE (rig.patches.getWrittenIndexes().empty()) << "no patch place is written";
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 0, 0, 1 }));
    expectToldOnTheInputThread();
}

TEST_F (PatchWriteTest, ImportingWithNothingModifiedLeavesTheEditBuffer)
{
    loadChanged (2, {});
    rig.patches.setEditBuffer (simpleImage ("KEEP"));
    ASSERT_EQ (run (CommandKey::PatchImportClipboard), CommandState::Completed);
    EXPECT_EQ (transfer(), (std::vector<int> { disableUi, enableUi }));
    // Compared without padding, because the buffer must be exactly what the test put there.
    EXPECT_EQ (rig.patches.getEditBuffer(), simpleImage ("KEEP"));
}

TEST_F (PatchWriteTest, AnImportCarryingItsPatchSendsExactlyThatAndMarksNothing)
{
    loadChanged (4, { 2, 3 });
    // Patch 1 is not flagged, so receiving N1 shows that the image in the request was used and not
    // the first modified patch, number 2.
    auto request = model.makeImportRequest (patch (1));
    ASSERT_TRUE (request.has_value());
    EXPECT_FALSE (model.makeImportRequest (DevicePatch {}).has_value()) << "a patch without an image";

    request->timeoutMs = testing_support::ampleWaitMs;
    model.enqueue (*request);
    ASSERT_EQ (model.getCommandManager().waitForResult (*request), CommandState::Completed);
    EXPECT_EQ (transfer(), (std::vector<int> { disableUi, patchData, enableUi }));
    EXPECT_EQ (rig.patches.getEditBuffer(), padded (simpleImage ("N1")));
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 0, 1, 1 })) << "the patches still to be written stay so";

    // Refused: still nothing marked.
    rig.patches.refusePatchData (7);
    // Patch 0 is unflagged as well: the refusal must neither mark it nor clear the marks of 2 and
    // 3.
    auto refused = model.makeImportRequest (patch (0));
    ASSERT_TRUE (refused.has_value());
    refused->timeoutMs = testing_support::ampleWaitMs;
    model.enqueue (*refused);
    EXPECT_EQ (model.getCommandManager().waitForResult (*refused), CommandState::Error);
    flushQueue();
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 0, 1, 1 }));
}

TEST_F (PatchWriteTest, ARefusedImportFailsAndGivesTheUserInterfaceBack)
{
    loadChanged (3, { 1 });
    rig.patches.refusePatchData (7);

    EXPECT_EQ (run (CommandKey::PatchImportClipboard), CommandState::Error);
    flushQueue();
    // After a failure the user interface is given back first, then enableAudio follows, although
    // an import does not switch the audio off. Failed writes end with the same additional
    // enableAudio.
    EXPECT_EQ (transfer(), (std::vector<int> { disableUi, patchData, enableUi, enableAudio }));
    EXPECT_EQ (rig.patches.getEditBufferWriteCount(), 0u);
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 1, 0 }));
}
