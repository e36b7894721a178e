#include "PatchRepliesFixture.h"

#include "device/PatchFile.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

#include <future>

namespace
{
    using namespace patch_replies;

    constexpr int disableAudio = SysExTemplate::DisableAudio, enableAudio = SysExTemplate::EnableAudio;
    constexpr int disableUi = SysExTemplate::DisableUi, enableUi = SysExTemplate::EnableUi;
    constexpr int patchData = SysExTemplate::PatchData, value = SysExTemplate::ParamChange;
    // Only these messages are counted by sent(); anything else on the wire, such as reads of the
    // table, is left out.
    const std::vector<int> writeTemplates { disableAudio, enableAudio, disableUi, enableUi, patchData, value };

    Bytes image (const std::string& name, const std::string& comment = "", uint32_t groups = 0x1)
    {
        // The mask 0x1 is the one the fixture gives the pedal, so an image built with the default
        // fits.
        return PatchImageBuilder().name (name).englishComment (comment).groupMask (groups).module (distortion).build();
    }

    struct WritePatchTest : PatchRepliesTest
    {
        WritePatchTest()
        {
            // The support that the checks before a write compare with: a patch fits here with the
            // group bit 0x1 and a minLevel of up to 9.
            model.patchSupport.groupMask = 0x1;
            model.patchSupport.levelMask = 0x1;
            model.patchSupport.minLevel = 9;
        }

        // Patches "N0".. in the model; the pedal holds "OLD" in every place.
        void loadPatches (size_t count)
        {
            std::vector<Bytes> images;
            for (size_t i = 0; i < count; ++i)
                images.push_back (image ("N" + std::to_string (i)));
            loadTable (images);
            // Done after the table is loaded; the model keeps "N0" and so on, and a place that
            // still holds "OLD" afterwards has not been written.
            rig.patches.setPatches (std::vector<Bytes> (count, image ("OLD")));
        }

        // A copy of the table entry, renamed and with a new comment.
        DevicePatch edited (size_t index, const std::string& name, const std::string& comment = "new comment")
        {
            // The copy keeps its number and its image, and that image still holds the old texts;
            // bringing the new ones into it is up to the write.
            auto copy = patch (index);
            copy.name = name;
            copy.comment = comment;
            return copy;
        }

        // The writing messages the pedal received since the mark was set.
        std::vector<int> sent() { return receivedTemplatesFrom (mark); }

        void setMark() { mark = rig.pedal.getReceivedMessages().size(); }

        std::vector<int> receivedTemplatesFrom (size_t from)
        {
            std::vector<int> numbers;
            const auto messages = rig.pedal.getReceivedMessages();
            for (size_t i = from; i < messages.size(); ++i)
                for (const int number : writeTemplates)
                {
                    auto candidate = SysExTemplate::get (number);
                    // A message is counted once, under the first template it matches, so the
                    // result keeps the order on the wire.
                    if (candidate.matches (messages[i]))
                    {
                        numbers.push_back (number);
                        break;
                    }
                }
            return numbers;
        }

        size_t mark = 0;

        // Queues the job through start and waits for its end; the job's result.
        bool runJob (const std::function<bool (std::function<void (bool)>)>& start)
        {
            // Held by a shared_ptr because std::function takes only callables that can be copied,
            // and a promise cannot.
            auto promise = std::make_shared<std::promise<bool>>();
            auto future = promise->get_future();
            // The value returned by start tells only that the job was queued; whether the writing
            // worked comes through the promise.
            EXPECT_TRUE (start ([promise] (bool ok) { promise->set_value (ok); }));
            EXPECT_EQ (future.wait_for (testing_support::ampleWait), std::future_status::ready);
            return future.get();
        }

        size_t told (const std::string& name)
        {
            const auto names = listener.names();
            return size_t (std::count (names.begin(), names.end(), name));
        }
    };
}

TEST_F (WritePatchTest, OnePatchGoesToItsPlaceWithItsTextsInTheImage)
{
    struct Case
    {
        bool disableUI;
        std::vector<int> sent;
    };
    // The flag adds the audio commands around the data; without it the data goes out alone.
    for (const Case& c : { Case { false, { patchData } }, Case { true, { disableAudio, patchData, enableAudio } } })
    {
        SCOPED_TRACE (c.disableUI ? "Patch Write" : "Patch Write Only");
        setMark();
        loadPatches (4);
        const auto before = rig.patches.getWrittenIndexes().size();
        auto written = edited (2, "NEW");
        written.modified = 1;
        LogCapture log;

        EXPECT_TRUE (model.WritePatch (&written, false, c.disableUI));
        EXPECT_TRUE (log.contains ("WritePatch: NEW (2) writing. disableUI == " + std::to_string (int (c.disableUI))));

        EXPECT_EQ (sent(), c.sent);
        EXPECT_EQ (rig.patches.getPatch (2), padded (image ("NEW", "new comment")))
            << "the pedal holds the new name and comment";
        EXPECT_EQ (rig.patches.getWrittenIndexes().size(), before + 1);
        EXPECT_EQ (rig.patches.getWrittenIndexes().back(), 2u);
        EXPECT_EQ (patch (2).name, "NEW");
        EXPECT_EQ (patch (2).image, written.image) << "the table holds the written patch";
        EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> (4, 0))) << "a confirmed write leaves nothing to write";
        EXPECT_EQ (written.modified, 0);
    }
}

TEST_F (WritePatchTest, APatchThatCannotBeWrittenChangesNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (DevicePatch&)> spoil;
    };
    // Each case breaks one condition: mask 0x2 has no bit in common with 0x1, 10 slots exceed 9,
    // and 4 is the first number past a table of four.
    const Case cases[] = {
        { "groups the pedal lacks", [] (DevicePatch& p) { p.compatibility.groupMask = 0x2; } },
        { "more slots than the pedal's", [] (DevicePatch& p) { p.compatibility.minLevel = 10; } },
        { "a number past the table", [] (DevicePatch& p) { p.number = 4; } },
        { "no image", [] (DevicePatch& p) { p.image.reset(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadPatches (4);
        auto written = edited (1, "NEW");
        c.spoil (written);
        const auto before = written;

        EXPECT_FALSE (model.WritePatch (&written, false, false));
        // Each flush sends one EnableAudio, which accounts for the four found after the loop.
        flushQueue();
        expectSamePatch (written, before);
        EXPECT_EQ (patch (1).name, "N1");
        EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> (4, 0)));
    }
    EXPECT_EQ (sent(), (std::vector<int> (4, enableAudio))) << "only the queue flushes";
    EXPECT_TRUE (rig.patches.getWrittenIndexes().empty());
}

TEST_F (WritePatchTest, ARefusedWriteReachesTheCallerAndLeavesThePatchToWrite)
{
    loadPatches (3);
    rig.patches.refusePatchData (8);
    auto written = edited (1, "NEW");

    // A refusal by the pedal throws, whereas a patch that cannot be written at all returns false.
    // The table has taken the new patch by then, and its flag stays 1 because the place still
    // holds the old one.
    EXPECT_THROW (model.WritePatch (&written, false, false), std::runtime_error);
    EXPECT_EQ (rig.patches.getPatch (1), image ("OLD"));
    EXPECT_EQ (patch (1).name, "NEW");
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 1, 0 })) << "still to be written";
}

TEST_F (WritePatchTest, TheNameOnlyPathActsOnlyOnThePatchBeingEdited)
{
    loadPatches (3); // patch 0 is edited
    auto editing = edited (0, "AB");
    // The second argument asks for the name only. As patch 0 is being edited, its name goes out as
    // ten value changes, two letters and eight spaces, and not as an image.
    EXPECT_TRUE (model.WritePatch (&editing, true, false));

    const auto values = receivedOf (rig.pedal, value);
    ASSERT_EQ (values.size(), 10u);
    std::string characters;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& body = values[i].getBytes();
        EXPECT_EQ (body[6], 9) << "the name's unit";
        EXPECT_EQ (body[7], i) << "character " << i;
        characters.push_back (char (body[8]));
    }
    EXPECT_EQ (characters, "AB        ");
    EXPECT_TRUE (rig.patches.getWrittenIndexes().empty()) << "no place is written";

    // Patch 2 is not being edited, so the same flag has no effect and the whole image is written,
    // comment included.
    auto other = edited (2, "CD");
    EXPECT_TRUE (model.WritePatch (&other, true, false));
    EXPECT_EQ (receivedOf (rig.pedal, value).size(), 10u) << "no name characters for another patch";
    EXPECT_EQ (rig.patches.getPatch (2), padded (image ("CD", "new comment")));
}

TEST_F (WritePatchTest, WhileTheEditorIsActiveOnlyTheEditedPatchGoesIntoTheEditBuffer)
{
    loadPatches (4);
    {
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.editingIndex = 2;
        model.patchTable.patches[1].modified = 1; // an earlier change still to write
    }
    model.editorActive = true;

    auto editing = edited (2, "BUFFER");
    EXPECT_TRUE (model.WritePatch (&editing, false, false));
    // Around the edit buffer write the pedal's user interface is switched off and on, not its
    // audio.
    EXPECT_EQ (sent(), (std::vector<int> { disableUi, patchData, enableUi }));
    EXPECT_EQ (rig.patches.getEditBuffer(), padded (image ("BUFFER", "new comment"))) << "exactly the named patch";
    EXPECT_TRUE (rig.patches.getWrittenIndexes().empty());
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 1, 0, 0 }));

    setMark();
    auto other = edited (3, "PLACE");
    EXPECT_TRUE (model.WritePatch (&other, false, false));
    EXPECT_EQ (sent(), (std::vector<int> { patchData }));
    EXPECT_EQ (rig.patches.getPatch (3), padded (image ("PLACE", "new comment"))) << "another patch goes to its place";
    EXPECT_EQ (rig.patches.getEditBufferWriteCount(), 1u);
}

TEST_F (WritePatchTest, AnImportOfTheEditedPatchThatFailsLeavesItsEntryAsTheEditBufferHoldsIt)
{
    struct Case
    {
        const char* what;
        std::function<void (WritePatchTest&)> fault;
        const char* held; // the name in the pedal's edit buffer afterwards
    };
    const Case cases[] = {
        { "refused", [] (WritePatchTest& t) { t.rig.patches.refusePatchData (8); }, "N2" },
        { "unanswered: the pedal took it", [] (WritePatchTest& t)
          {
              PedalFault fault;
              fault.kind = PedalFaultKind::noReply;
              fault.requestTemplate = patchData;
              fault.times = 1;
              t.rig.pedal.setFault (fault);
          }, "BUFFER" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadPatches (4);
        {
            const std::scoped_lock lock (model.patchMutex);
            model.patchTable.editingIndex = 2;
        }
        rig.patches.setEditBuffer (image ("N2"));
        model.editorActive = true;
        c.fault (*this);

        auto editing = edited (2, "BUFFER");
        EXPECT_THROW (model.WritePatch (&editing, false, false), std::runtime_error);
        EXPECT_EQ (parsed (rig.patches.getEditBuffer()).name, c.held);
        EXPECT_EQ (patch (2).name, c.held) << "the table holds what the pedal holds";
        EXPECT_EQ (patch (1).name, "N1");
    }
}

TEST_F (WritePatchTest, WritingAllAfterASwapWritesBothPlacesWithTheDataCarryingCommand)
{
    struct Case
    {
        const char* what;
        bool disableUI, editorActive;
    };
    for (const auto& c : { Case { "Patch Write asked for", true, false }, Case { "Patch Write Only asked for", false, false },
                           Case { "the editor active", false, true } })
    {
        SCOPED_TRACE (c.what);
        setMark();
        loadPatches (5);
        model.editorActive = c.editorActive;
        {
            const std::scoped_lock lock (model.patchMutex);
            // The entries keep their numbers when they are swapped, so place 1 holds number 3 and
            // place 3 number 1. The write renumbers both and marks them, while patch 0 already has
            // the number of its place, loses its flag and is not written.
            std::swap (model.patchTable.patches[1], model.patchTable.patches[3]);
            model.patchTable.patches[0].modified = 1; // kept its number: renumbering unmarks it
        }
        const auto before = rig.patches.getWrittenIndexes().size();
        LogCapture log;

        // The null pointer asks for the whole table. Neither disableUI nor editorActive alters
        // what is sent, which is why one expectation serves the three cases.
        EXPECT_TRUE (model.WritePatch (nullptr, false, c.disableUI));
        EXPECT_TRUE (log.contains ("WritePatch: <ALL> (0) writing. disableUI == " + std::to_string (int (c.disableUI))));

        EXPECT_EQ (sent(), (std::vector<int> { disableAudio, patchData, patchData, enableAudio }));
        const auto written = rig.patches.getWrittenIndexes();
        EXPECT_EQ (std::vector<uint32_t> (written.begin() + long (before), written.end()), (std::vector<uint32_t> { 1, 3 }));
        EXPECT_EQ (rig.patches.getPatch (1), padded (image ("N3")));
        EXPECT_EQ (rig.patches.getPatch (3), padded (image ("N1")));
        EXPECT_EQ (rig.patches.getPatch (2), image ("OLD"));
        EXPECT_EQ (patch (1).number, 1u);
        EXPECT_EQ (patch (3).number, 3u);
        EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> (5, 0)));
        EXPECT_EQ (rig.patches.getEditBufferWriteCount(), 0u);
    }
}

// ---- The list and file jobs -----------------------------------------------------------------

TEST_F (WritePatchTest, AListJobWritesEachPatchWithTheAudioOffAndTellsTheList)
{
    loadPatches (4);
    const std::vector<DevicePatch> patches { edited (3, "THREE"), edited (1, "ONE") };
    auto misfit = edited (2, "MISFIT");
    // Bit 0x4 is not among the pedal's groups; the job skips this patch, goes on to the next and
    // reports false at the end.
    misfit.compatibility.groupMask = 0x4;

    EXPECT_FALSE (runJob ([&] (auto done) { return model.WritePatch (std::vector<DevicePatch> { patches[0], misfit, patches[1] }, done); }))
        << "not every patch was written";

    EXPECT_EQ (sent(), (std::vector<int> { disableAudio, patchData, patchData, enableAudio }));
    EXPECT_EQ (rig.patches.getWrittenIndexes(), (std::vector<uint32_t> { 3, 1 }));
    EXPECT_EQ (patch (2).name, "N2") << "the misfit is left out";
    EXPECT_EQ (patch (3).name, "THREE");
    EXPECT_TRUE (listener.waitFor ("patchListChanged"));

    // Emptied so that the wait below cannot be met by the first job's notification.
    listener.clear();
    EXPECT_TRUE (runJob ([&] (auto done) { return model.WritePatch (patches, done); }));
    EXPECT_TRUE (listener.waitFor ("patchListChanged"));
}

TEST_F (WritePatchTest, AListJobStopsAtARefusedPatchAndGivesTheAudioBack)
{
    loadPatches (4);
    // The 1 lets one patch through before the refusal: ONE is written, TWO is refused and keeps
    // its flag, and THREE is not touched, so its flag is 0.
    rig.patches.refusePatchData (8, 1);
    const std::vector<DevicePatch> patches { edited (1, "ONE"), edited (2, "TWO"), edited (3, "THREE") };

    EXPECT_FALSE (runJob ([&] (auto done) { return model.WritePatch (patches, done); }));

    EXPECT_EQ (sent(), (std::vector<int> { disableAudio, patchData, patchData, enableAudio }));
    EXPECT_EQ (rig.patches.getWrittenIndexes(), (std::vector<uint32_t> { 1 }));
    EXPECT_EQ (modifiedFlags(), (std::vector<uint8_t> { 0, 0, 1, 0 }));
    // The absence of a notification can only be checked once the queue has run dry. Unlike a
    // skipped patch, a refused one keeps the list from being told.
    flushQueue();
    EXPECT_EQ (told ("patchListChanged"), 0u);
}

TEST_F (WritePatchTest, AListJobWhileEditingSendsTheEditedPatchsNameAndWritesTheOthers)
{
    loadPatches (3); // patch 0 is edited
    model.editorActive = true;

    EXPECT_TRUE (runJob ([&] (auto done) { return model.WritePatch (std::vector<DevicePatch> { edited (0, "E"), edited (2, "TWO") }, done); }));

    std::vector<int> expected { disableAudio };
    expected.insert (expected.end(), 10, value);
    expected.insert (expected.end(), { patchData, enableAudio });
    EXPECT_EQ (sent(), expected);
    EXPECT_EQ (rig.patches.getWrittenIndexes(), (std::vector<uint32_t> { 2 }));
    EXPECT_EQ (rig.patches.getEditBufferWriteCount(), 0u);
}

TEST_F (WritePatchTest, TheFileJobWritesTheReadableFilesToPlacesInTheTable)
{
    testing_support::TemporaryFolder folder;
    const auto write = [&] (const char* name, const Bytes& bytes)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    };
    const auto valid = write ("valid.kptc", image ("FROMFILE", "file comment"));
    auto cut = image ("CUT");
    // Half the bytes leave a file that can be read but is no complete patch image.
    cut.resize (cut.size() / 2);
    const auto truncated = write ("truncated.kptc", cut);
    const auto missing = folder.getChildFile ("missing.kptc");
    const auto outOfRange = write ("far.kptc", image ("FAR"));
    const auto extra = write ("extra.kptc", image ("EXTRA"));

    loadPatches (4);
    LogCapture log;
    // Files and places are paired by position: missing goes to 0, valid to 2, truncated to 1 and
    // far.kptc to 4, which is past the four patches; extra has no place left. Only valid is
    // written, and the job reports false.
    EXPECT_FALSE (runJob ([&] (auto done)
    {
        return model.WritePatch (std::vector<juce::File> { missing, valid, truncated, outOfRange, extra }, { 0, 2, 1, 4 }, done);
    }));

    EXPECT_EQ (sent(), (std::vector<int> { disableAudio, patchData, enableAudio }));
    EXPECT_EQ (rig.patches.getWrittenIndexes(), (std::vector<uint32_t> { 2 }));
    EXPECT_EQ (rig.patches.getPatch (2), padded (image ("FROMFILE", "file comment")));
    EXPECT_EQ (patch (2).name, "FROMFILE");
    EXPECT_EQ (patch (2).number, 2u);
    EXPECT_EQ (patch (2).modified, 0);
    for (const size_t untouched : { 0, 1, 3 })
        EXPECT_EQ (patch (untouched).name, "N" + std::to_string (untouched));
    EXPECT_TRUE (log.contains ("ERROR writing patch files: 5 files for 4 places"));
    EXPECT_TRUE (log.contains ("ERROR writing patch file " + missing.getFullPathName().toStdString() + ": it cannot be read"));
    EXPECT_TRUE (log.contains ("ERROR writing patch file " + outOfRange.getFullPathName().toStdString() + ": the pedal has no patch 4"));
    EXPECT_TRUE (listener.waitFor ("patchListChanged"));
}

TEST_F (WritePatchTest, AJobQueuedBeforeTheNextConnectWritesNothing)
{
    loadPatches (2);
    std::promise<void> release;
    auto released = release.get_future().share();
    // Keeps the queue busy, so that the write job is still waiting when the connection number
    // changes.
    ASSERT_TRUE (model.queueJob ("Hold", [released] { released.wait_for (testing_support::ampleWait); return true; }));

    auto result = std::make_shared<std::promise<bool>>();
    auto future = result->get_future();
    ASSERT_TRUE (model.WritePatch (std::vector<DevicePatch> { edited (1, "LATE") }, [result] (bool ok) { result->set_value (ok); }));
    // The job belongs to the connection it was queued under; after this it must write nothing, yet
    // its callback is still called, with false.
    model.raiseConnectionNumber();
    release.set_value();

    ASSERT_EQ (future.wait_for (testing_support::ampleWait), std::future_status::ready);
    EXPECT_FALSE (future.get());
    flushQueue();
    EXPECT_EQ (sent(), std::vector<int> { enableAudio });
    EXPECT_EQ (patch (1).name, "N1");
}

TEST_F (WritePatchTest, AWriteJobCutShortByADisconnectEndsAndLeavesTheEmptiedTableAlone)
{
    for (const bool whileWaiting : { false, true })
    {
        SCOPED_TRACE (whileWaiting ? "while the job waits for the pedal" : "before the job runs");
        if (whileWaiting)
        {
            model.VornDevice::Connect (nullptr);
            PedalFault fault;
            fault.kind = PedalFaultKind::noReply;
            // DisableAudio is the first request of a list job, so leaving it unanswered holds the
            // job inside a wait for the pedal.
            fault.requestTemplate = disableAudio;
            rig.pedal.setFault (fault);
        }
        loadPatches (4);
        setMark();

        // Before: the job waits behind another until the pedal is gone.
        std::promise<void> release;
        auto released = release.get_future().share();
        ASSERT_TRUE (model.queueJob ("Hold", [released, whileWaiting]
        {
            // In the other pass this job ends at once, so that the write job can start and get
            // stuck.
            if (! whileWaiting)
                released.wait_for (testing_support::ampleWait);
            return true;
        }));
        // Shared with the job, which a failed wait leaves running.
        auto result = std::make_shared<std::promise<bool>>();
        auto future = result->get_future();
        ASSERT_TRUE (model.WritePatch (std::vector<DevicePatch> { edited (1, "ONE"), edited (2, "TWO"), edited (3, "THREE") },
                                       [result] (bool ok) { result->set_value (ok); }));
        if (whileWaiting)
        {
            // Once a message has come in after the mark, the job has sent its request and is
            // waiting for the reply.
            ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return ! sent().empty(); }));
        }
        model.Disconnect();
        // Released only after Disconnect, so in the first pass the write job starts with the pedal
        // already gone.
        release.set_value();

        // Half the reply time-out is the limit, so a job that sat through a whole one would be too
        // late.
        ASSERT_EQ (future.wait_for (std::chrono::milliseconds (model.getTimings().link.defaultReplyTimeoutMs / 2)),
                   std::future_status::ready) << "no request waits out its time-out for a pedal that is gone";
        EXPECT_FALSE (future.get());
        EXPECT_TRUE (rig.patches.getWrittenIndexes().empty());
        const std::scoped_lock lock (model.patchMutex);
        EXPECT_TRUE (model.patchTable.patches.empty()) << "no entry is written back into the emptied table";
    }
}
