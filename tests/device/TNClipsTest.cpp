/*
 * Checks clips, pieces of an effect chain kept in files, from their byte layout to their insertion
 * into the patch being edited. The codec tests work on byte arrays alone. The others use a fixture
 * that gives the model and the simulated pedal the same patch image, then save, read or insert
 * clips and compare the model's patch with the pedal's edit buffer. An insertion ends through a
 * callback, so its result is awaited before either side is inspected. Positions in calls count
 * modules, whereas entries, ids and masks count slots, and a chorus takes two slots, the second
 * with id 1.
 */
#include "PatchRepliesFixture.h"

#include "device/ClipFile.h"
#include "sim/PedalImageEdits.h"
#include "support/EditingModel.h"
#include "support/TemporaryFolder.h"

#include <future>
#include <limits>

namespace
{
    using namespace patch_replies;

    constexpr uint32_t reverb = 0x04000050, looper2 = 0x1F000002;

    // 24 bytes is the one entry size that both the codec and the insertion accept.
    juce::MemoryBlock entry (uint8_t fill) { juce::MemoryBlock block (24); block.fillWith (fill); return block; }

    // Builds one entry per id, each with its own fill byte (0x40, 0x41 and so on) so that swapped
    // entries would show. The effects list stays empty; tests that need loads or compatibility
    // fill it themselves.
    ClipRecord clipOf (std::vector<uint32_t> ids, uint32_t groupMask = 0, uint64_t levelMask = 0)
    {
        ClipRecord clip;
        clip.name = "Piece";
        clip.groupMask = groupMask;
        clip.levelMask = levelMask;
        for (size_t i = 0; i < ids.size(); ++i)
            clip.entries.push_back (entry (uint8_t (0x40 + i)));
        // Moved only after the loop, which still needs the number of ids.
        clip.effectIds = std::move (ids);
        return clip;
    }

    // Header fields of a clip file as the table lays them out; entries and ids follow.
    std::vector<uint8_t> clipBytes (uint8_t e, uint32_t t, size_t entryBytes, std::optional<uint8_t> n, size_t idBytes)
    {
        // The 31 header bytes are the group mask at 0 to 3, the level mask at 4 to 11, a
        // ten-character name at 12 to 21, the entry count E at 22 and the entries' total size T at
        // 27 to 30.
        std::vector<uint8_t> bytes (31, 0);
        bytes[12] = 'C';
        bytes[22] = e;
        // T is stored low byte first: 48 becomes 0x30, 0, 0, 0.
        for (int i = 0; i < 4; ++i)
            bytes[size_t (27 + i)] = uint8_t (t >> (8 * i));
        // The bytes appended are independent of the counts announced, which lets a case contradict
        // itself. Without n even the id count byte is left out.
        bytes.resize (bytes.size() + entryBytes, 0x11);
        if (n.has_value())
            bytes.push_back (*n);
        bytes.resize (bytes.size() + idBytes, 0x22);
        return bytes;
    }

    struct ClipsTest : PatchRepliesTest
    {
        testing_support::TemporaryFolder folder { "clips" };

        ClipsTest() { model.patchSupport.minLevel = 9; }

        juce::File file (const std::string& name) { return folder.getChildFile (name); }

        // Gives model and pedal the same image, so that any later difference comes from the
        // operation under test.
        void edit (const Bytes& image)
        {
            loadTable ({ image });
            rig.patches.setEditBuffer (image);
            model.effectsPerScreen = 4;
            model.setState (DeviceState::Connected);
        }

        // Yields nothing when the model declines the call outright or the callback does not come
        // in time. A plain false therefore means that the callback ran and reported failure.
        std::optional<bool> insert (const ClipRecord& clip, uint8_t after)
        {
            // Shared with the callback, which may still run after this function has given up
            // waiting.
            auto done = std::make_shared<std::promise<bool>>();
            if (! model.insertClip (clip, after, [done] (bool ok) { done->set_value (ok); }))
                return std::nullopt;
            auto result = done->get_future();
            if (result.wait_for (testing_support::ampleWait) != std::future_status::ready)
                return std::nullopt;
            return result.get();
        }

        Bytes editBuffer() { return rig.patches.getEditBuffer(); }

        std::vector<uint32_t> bufferIds()
        {
            std::vector<uint32_t> ids;
            const auto buffer = editBuffer();
            for (uint32_t s = 0; s < PedalImageEdits::entryCount (buffer); ++s)
                ids.push_back (*PedalImageEdits::effectIdAt (buffer, s));
            return ids;
        }
    };
}

TEST (ClipFileCodec, RefusesWhatItsCountsDoNotCoverAndReadsTheRest)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool read;
        size_t entries, entrySize, ids;
    };
    // A file is read only if E equals the id count, T is 24 times E and all announced bytes are
    // present. So E = 3 with T = 48 fails, as it would mean 16-byte entries, while the empty clip
    // passes with just 32 bytes, header and id count.
    const std::vector<Case> cases {
        { "empty", {}, false, 0, 0, 0 },
        { "30 bytes, short of the header", std::vector<uint8_t> (30, 0), false, 0, 0, 0 },
        { "T past the end", clipBytes (2, 0xFFFFFFF0u, 48, 0, 0), false, 0, 0, 0 },
        { "200 ids announced, 3 present", clipBytes (1, 24, 24, 200, 12), false, 0, 0, 0 },
        { "no id count byte", clipBytes (1, 24, 24, std::nullopt, 0), false, 0, 0, 0 },
        { "T not a whole number of entries", clipBytes (5, 48, 48, 0, 0), false, 0, 0, 0 },
        // Well formed only with one 24-byte entry per id.
        { "E = 0 with T = 48 and an id", clipBytes (0, 48, 48, 1, 4), false, 0, 0, 0 },
        { "E = 0 with an id", clipBytes (0, 0, 0, 1, 4), false, 0, 0, 0 },
        { "E = 2 with one id", clipBytes (2, 48, 48, 1, 4), false, 0, 0, 0 },
        { "E = 1 with two ids", clipBytes (1, 24, 24, 2, 8), false, 0, 0, 0 },
        { "E = 3 with T = 48: 16-byte entries", clipBytes (3, 48, 48, 3, 12), false, 0, 0, 0 },
        { "E = 1 with T = 32: one 32-byte entry", clipBytes (1, 32, 32, 1, 4), false, 0, 0, 0 },
        { "two entries and two ids", clipBytes (2, 48, 48, 2, 8), true, 2, 24, 2 },
        { "an empty clip", clipBytes (0, 0, 0, 0, 0), true, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        ClipRecord clip;
        // A marker that shows whether a refused decode has touched the caller's clip.
        clip.name = "Before";
        EXPECT_EQ (ClipFile::decode (c.bytes.data(), c.bytes.size(), clip), c.read) << c.what;
        if (! c.read)
        {
            EXPECT_EQ (clip.name, "Before") << c.what;
            continue;
        }
        // The name ends at the first zero byte, here right after the C.
        EXPECT_EQ (clip.name, "C") << c.what;
        ASSERT_EQ (clip.entries.size(), c.entries) << c.what;
        for (const auto& e : clip.entries)
            EXPECT_EQ (e.getSize(), c.entrySize) << c.what;
        EXPECT_EQ (clip.effectIds.size(), c.ids) << c.what;
    }
}

TEST (ClipFileCodec, WritesTheTableAndReadsItBack)
{
    auto clip = clipOf ({ chorus, 1 }, 0x12345678, 0x0102030405060708ull);
    // Fourteen characters for a field of ten: the last four are lost on writing.
    clip.name = "ABCDEFGHIJKLMN";
    const auto bytes = ClipFile::encode (clip);
    ASSERT_TRUE (bytes.has_value());
    const auto* b = static_cast<const uint8_t*> (bytes->getData());
    // Header, two entries of 24 bytes, the id count, two ids of 4 bytes: 88 in all.
    ASSERT_EQ (bytes->getSize(), 31u + 48u + 1u + 8u);
    // Both masks are stored low byte first, so 0x12345678 starts with 0x78.
    EXPECT_EQ (b[0], 0x78);
    EXPECT_EQ (b[4], 0x08);
    EXPECT_EQ (b[11], 0x01);
    // A full name has no terminator; the entry count follows it directly.
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (b + 12), 10), "ABCDEFGHIJ");
    EXPECT_EQ (b[22], 2) << "E";
    EXPECT_EQ (b[27], 48) << "T";
    EXPECT_EQ (b[31 + 48], 2) << "N";
    // The id count is at 79, the first id at 80 to 83, and the second begins at 84 with its low
    // byte.
    EXPECT_EQ (b[31 + 48 + 5], 1) << "the second half's id";

    ClipRecord read;
    ASSERT_TRUE (ClipFile::decode (b, bytes->getSize(), read));
    EXPECT_EQ (read.name, "ABCDEFGHIJ");
    EXPECT_EQ (read.groupMask, clip.groupMask);
    EXPECT_EQ (read.levelMask, clip.levelMask);
    EXPECT_EQ (read.effectIds, clip.effectIds);
    EXPECT_EQ (read.entries, clip.entries);
}

TEST_F (ClipsTest, NothingIsWrittenThatWouldNotReadBack)
{
    // Three clips that decoding would refuse: an entry of the wrong size, two ids with one entry,
    // and an id with no entry.
    auto sixteen = clipOf ({ chorus });
    sixteen.entries[0].setSize (16);
    auto unpaired = clipOf ({ chorus, 1 });
    unpaired.entries.pop_back();
    auto idsOnly = clipOf ({ chorus });
    idsOnly.entries.clear();

    for (const auto* clip : { &sixteen, &unpaired, &idsOnly })
    {
        EXPECT_FALSE (ClipFile::encode (*clip).has_value());
        // An empty File is the failure result, and no file may be left behind, not even an empty
        // one.
        EXPECT_EQ (model.writeClipFile (file ("x.kpcd"), *clip), juce::File());
        EXPECT_FALSE (file ("x.kpcd").exists());
    }
}

TEST_F (ClipsTest, ARangeTakesItsEntriesAndThePatchsOwnIdsAndIsCutToTheModules)
{
    edit (editingImage ("CLIP"));

    // The range is given in modules and its end is exclusive: 1 to 2 is the chorus alone, which
    // still yields two entries.
    const auto written = model.saveClipRange (file ("a.kpcd"), "Chorus", 1, 2);
    ASSERT_EQ (written, file ("a.kpcd"));
    ClipRecord clip;
    ASSERT_TRUE (model.readClipFile (written, clip));
    EXPECT_EQ (clip.effectIds, (std::vector<uint32_t> { chorus, 1 })) << "the two-slot chorus";
    ASSERT_EQ (clip.entries.size(), 2u);
    EXPECT_EQ (clip.entries[0].getSize(), 24u);
    EXPECT_EQ (clip.name, "Chorus");

    // The chain has four modules, so an end of 200 is cut to 4 and modules 2 and 3 remain.
    ASSERT_TRUE (model.readClipFile (model.saveClipRange (file ("b.kpcd"), "Tail", 2, 200), clip));
    EXPECT_EQ (clip.effectIds, (std::vector<uint32_t> { delay, looper })) << "the range ends at the last module";

    // A range wholly past the chain gives a valid file without entries. The clip still holds the
    // two from before, so finding none shows that reading replaces them.
    EXPECT_TRUE (model.readClipFile (model.saveClipRange (file ("c.kpcd"), "None", 9, 12), clip));
    EXPECT_TRUE (clip.entries.empty());
}

TEST_F (ClipsTest, NoEditingPatchSavesNothingAndAFailedWriteNamesNoFile)
{
    // No patch has been loaded here, so there is no chain to take a range from.
    EXPECT_EQ (model.saveClipRange (file ("a.kpcd"), "x", 0, 1), juce::File());
    EXPECT_FALSE (file ("a.kpcd").exists());
    // The parent folder does not exist, so the file cannot be written.
    EXPECT_EQ (model.writeClipFile (file ("missing/folder/x.kpcd"), clipOf ({ distortion })), juce::File());

    ClipRecord clip;
    EXPECT_FALSE (model.readClipFile (file ("absent.kpcd"), clip));
}

TEST_F (ClipsTest, InsertingBeforeTheFirstModuleSendsTheSplicedImageWithItsMasksMoved)
{
    edit (editingImage ("INS"));
    const auto before = parsed (editingImage ("INS"));

    // 255 stands for the place before the first module; other values name the module the clip goes
    // after.
    ASSERT_EQ (insert (clipOf ({ reverb, looper2 }), 255), true);
    EXPECT_EQ (bufferIds(), (std::vector<uint32_t> { reverb, looper2, distortion, chorus, 1, delay, looper }));
    const auto now = patch (0);
    // The count is of slots, not effects: five plus the clip's two.
    EXPECT_EQ (now.moduleCount, 7u);
    // Each bit of the mask stands for a slot. The old looper goes from slot 4 to 6, and the clip's
    // looper sits in slot 1.
    EXPECT_EQ (now.values[5], (1u << 6) | (1u << 1)) << "the old looper moved by two, the clip's looper marked";
    // The delay is now in slot 5, two further than before.
    EXPECT_EQ (now.values[6], 1u << 5);
    EXPECT_EQ (now.values[7], before.values[7]) << "the other values kept";
    // The distortion's first parameter travels with its entry from slot 0 to slot 2.
    EXPECT_EQ (*PedalImageEdits::slotParam (editBuffer(), 2, 0), *PedalImageEdits::slotParam (editingImage ("INS"), 0, 0));
}

TEST_F (ClipsTest, RoomIsMadeByDeletingTheLastEmptyEntriesOnThePedal)
{
    // Nine entries, three of them empty (slots 1, 4 and 7).
    const auto full = PatchImageBuilder().name ("FULL").module (distortion).module (0).module (chorus).module (1)
                          .module (0).module (delay).module (reverb).module (0).module (distortion).build();
    edit (full);

    // Nine entries plus two would be eleven, so two empty ones must go first, which brings the
    // chain back to nine.
    ASSERT_EQ (insert (clipOf ({ chorus, 1 }), 0), true);
    EXPECT_EQ (bufferIds(), (std::vector<uint32_t> { distortion, chorus, 1, 0, chorus, 1, delay, reverb, distortion }))
        << "slots 7 and 4 went, slot 1 stayed; the clip went after module 0";
    EXPECT_EQ (patch (0).moduleCount, 9u);
}

TEST_F (ClipsTest, AnInsertionThePedalDoesNotTakeLeavesTheModelWithWhatThePedalHolds)
{
    // Nine entries, three of them empty: room for two is made on the pedal before the image goes.
    const auto full = PatchImageBuilder().name ("FULL").module (distortion).module (0).module (chorus).module (1)
                          .module (0).module (delay).module (reverb).module (0).module (distortion).build();
    // Makes the simulated pedal refuse the patch image; deletions sent earlier still take effect,
    // as the third case shows.
    const auto refused = [] (ClipsTest& t) { t.rig.patches.refusePatchData (8); };
    struct Case
    {
        const char* what;
        Bytes image;
        uint8_t after;
        std::function<void (ClipsTest&)> fault;
        std::vector<uint32_t> held; // the pedal's chain afterwards
    };
    // In the third case slots 7 and 4 are already gone when the image is refused, so seven entries
    // remain and the clip is not among them. The unanswered case fixes no chain, only that model
    // and pedal agree.
    const std::vector<Case> cases {
        { "refused, before the first module", editingImage ("REF"), 255, refused, { distortion, chorus, 1, delay, looper } },
        { "refused, at the end", editingImage ("REF"), 3, refused, { distortion, chorus, 1, delay, looper } },
        { "refused after room was made", full, 0, refused, { distortion, 0, chorus, 1, delay, reverb, distortion } },
        { "unanswered", editingImage ("REF"), 255, [] (ClipsTest& t)
          {
              PedalFault fault;
              fault.kind = PedalFaultKind::noReply;
              fault.requestTemplate = SysExTemplate::PatchData;
              fault.times = 1;
              t.rig.pedal.setFault (fault);
          }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        edit (c.image);
        // Set after the patch is in place, so that the fault meets the insertion's own image.
        c.fault (*this);
        listener.clear();

        EXPECT_EQ (insert (clipOf ({ reverb, looper2 }), c.after), false);
        if (! c.held.empty())
        {
            EXPECT_EQ (bufferIds(), c.held);
        }
        // After a failure the model may show neither the planned chain nor the one from before
        // room was made, but the one in the pedal's edit buffer.
        EXPECT_EQ (patch (0).effectIds, bufferIds()) << "the model shows what the pedal holds";
        EXPECT_EQ (patch (0).moduleCount, bufferIds().size());
        EXPECT_TRUE (listener.waitFor ("editingPatchChanged")) << "the pages read the patch again";

        // A knob of the third effect on screen turns that effect on the pedal.
        const auto slot = model.moduleToSlot (2);
        model.EditEffectParam (2, 0, 42);
        // The edit is only queued, so the buffer is read after the queue has run dry.
        flushQueue();
        EXPECT_EQ (PedalImageEdits::slotParam (editBuffer(), slot, 0), 42u);
        EXPECT_EQ (PedalImageEdits::effectIdAt (editBuffer(), slot), patch (0).effectIds.at (slot));
    }
}

TEST_F (ClipsTest, WithoutRoomOrWithForeignEntriesNothingIsSent)
{
    const auto full = PatchImageBuilder().name ("FULL").module (distortion).module (0).module (chorus).module (1)
                          .module (delay).module (reverb).module (distortion).module (delay).module (reverb).build();
    edit (full);
    // The baseline for showing that no message goes out at all, not even the deletion of the one
    // empty entry.
    const auto sentBefore = rig.pedal.getReceivedMessages().size();

    EXPECT_EQ (insert (clipOf ({ chorus, 1 }), 0), false) << "one empty entry is not room for two";
    auto sixteen = clipOf ({ distortion });
    sixteen.entries[0].setSize (16);
    EXPECT_EQ (insert (sixteen, 0), false) << "entries are 24 bytes";
    auto uneven = clipOf ({ distortion, delay });
    uneven.entries.pop_back();
    EXPECT_EQ (insert (uneven, 0), false) << "one entry per id";
    // A clip without entries is refused as well, rather than counted as a trivial success.
    EXPECT_EQ (insert (ClipRecord {}, 0), false);

    EXPECT_EQ (rig.pedal.getReceivedMessages().size(), sentBefore);
    EXPECT_EQ (editBuffer(), full);
}

TEST_F (ClipsTest, ATruncatedClipFileReadsAsNothingAndIsNotInserted)
{
    edit (editingImage ("TRUNC"));
    const auto written = model.saveClipRange (file ("t.kpcd"), "T", 0, 2);
    ASSERT_TRUE (written.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    // Modules 0 and 1 fill three slots, so the file has 31 + 72 + 1 + 12 = 116 bytes. With 113
    // left, the last id is incomplete.
    ASSERT_TRUE (written.replaceWithData (bytes.getData(), bytes.getSize() - 3));

    ClipRecord clip;
    EXPECT_FALSE (model.readClipFile (written, clip));
    const auto sentBefore = rig.pedal.getReceivedMessages().size();
    // The failed read left the clip empty, and an empty clip is not inserted.
    EXPECT_EQ (insert (clip, 255), false);
    EXPECT_EQ (rig.pedal.getReceivedMessages().size(), sentBefore);
}

TEST_F (ClipsTest, FitAndCompatibilityFollowThePedalsMasksAndTheLoadItsCapacity)
{
    edit (editingImage ("FIT"));
    model.patchSupport.groupMask = 3;
    model.patchSupport.levelMask = 5;
    model.dspCapacity = 200;
    auto& effect = testing_support::installEffect (model, "REV.KF2", reverb, "Rev", "REVERB", {}, 0, 50.0f);
    KfxCompatibility support;
    support.groupMask = 1;
    support.levelMask = 1;
    support.levels[0] = 2;
    support.minLevel = 2;
    model.kfxSupport = support;
    effect.write ([&] (KfxEffectFields& f) { f.compatibility = support; });

    auto clip = clipOf ({ reverb }, 3, 5);
    // Usage and fit are worked out from these pointers to the model's effects, which clipOf does
    // not set.
    clip.effects = { &effect };
    EXPECT_FALSE (model.isClipIncompatible (clip));
    // A load of 50 on a capacity of 200 is 25 percent.
    EXPECT_FLOAT_EQ (model.getClipDspUsage (clip), 25.0f);

    auto foreign = clip;
    // 7 contains every bit of the pedal's 5, so a test for overlap would let it pass.
    foreign.levelMask = 7;
    EXPECT_TRUE (model.isClipIncompatible (foreign)) << "masks must be equal, not overlapping";
    EXPECT_FALSE (model.clipFitsDevice (foreign));

    auto invalid = clip;
    // A clip may point to the model's placeholder for an effect it does not have; such a clip
    // never fits, even with equal masks.
    invalid.effects = { &model.invalidEffect };
    model.invalidEffect.write ([] (KfxEffectFields& f) { f.effectId = 0xFFFFFFFF; });
    EXPECT_FALSE (model.clipFitsDevice (invalid));

    // An unknown capacity of zero gives no usage instead of a division by zero.
    model.dspCapacity = 0;
    EXPECT_EQ (model.getClipDspUsage (clip), 0.0f);
}

TEST_F (ClipsTest, ALoadThatIsNoFiniteNumberCountsAsNone)
{
    model.dspCapacity = 200;
    auto& counted = testing_support::installEffect (model, "REV.KF2", reverb, "Rev", "REVERB", {}, 0, 50.0f);
    auto& odd = testing_support::installEffect (model, "ODD.KF2", delay, "Odd", "DELAY", {}, 0, 0.0f);
    for (const auto load : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (load);
        // A single NaN or infinity would otherwise spoil the whole sum.
        odd.write ([load] (KfxEffectFields& f) { f.dspLoad = load; });
        auto clip = clipOf ({ reverb, delay });
        clip.effects = { &counted, &odd };
        // Only the finite load counts: 50 of 200.
        EXPECT_FLOAT_EQ (model.getClipDspUsage (clip), 25.0f);
        clip.effects = { &odd };
        EXPECT_EQ (model.getClipDspUsage (clip), 0.0f);
    }
}
