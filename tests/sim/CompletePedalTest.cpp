/*
 * Drives a simulated pedal as a host program would, over MIDI ports that exist in memory alone.
 * The fixture plugs the pedal in and opens the host's ports under the pedal's port name; a test
 * sets the pedal's patches, files or faults directly, sends a SysEx request and waits for the
 * collector before it reads the reply. Collected messages add up over a test, so later replies are
 * found by index or by the count before the request. A few tests skip the messages and check the
 * pedal's patch and effect-list code by itself.
 */
#include "sim/CompletePedal.h"
#include "sim/PedalTunerSweep.h"

#include "link/Crc32.h"
#include "link/KfxListRecord.h"
#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "link/SevenBitPacking.h"
#include "sim/PatchImageBuilder.h"
#include "sim/PedalImageEdits.h"
#include "support/MidiCollector.h"
#include "support/PedalExpectations.h"

#include <gtest/gtest.h>

namespace
{
    using Bytes = std::vector<uint8_t>;
    using testing_support::MidiCollector;

    struct Host
    {
        Host (InMemoryMidiBackend& ports, const std::string& name)
            : output (ports.openOutput (name)), input (ports.openInput (name, collector))
        {
            input->start();
        }

        void send (const Bytes& body) { output->sendMessageNow (juce::MidiMessage::createSysExMessage (body.data(), int (body.size()))); }

        // The body of the message at index (F0 and F7 cut).
        Bytes body (size_t index)
        {
            const auto raw = collector.messages().at (index);
            return raw.size() >= 2 && raw.front() == 0xF0 ? Bytes (raw.begin() + 1, raw.end() - 1) : raw;
        }

        // Member order matters: the input port is given the collector, so the collector is built
        // before it and destroyed after it.
        MidiCollector collector;
        std::unique_ptr<MidiOutputPort> output;
        std::unique_ptr<MidiInputPort> input;
    };

    struct CompletePedalTest : ::testing::Test
    {
        CompletePedalTest()
        {
            testing_support::failOnUnexpectedMessages (pedal.pedal);
            pedal.plug();
            hostSide = std::make_unique<Host> (*ports, pedal.pedal.getSettings().inputPortName);
        }

        // The pedal is built from the backend, so ports comes first. hostSide comes last and is
        // thus destroyed first, while pedal and backend still exist.
        std::shared_ptr<InMemoryMidiBackend> ports = std::make_shared<InMemoryMidiBackend>();
        CompletePedal pedal { ports };
        std::unique_ptr<Host> hostSide;
        Host& host() { return *hostSide; }
    };

    Bytes patchImage (size_t size, uint8_t seed)
    {
        Bytes image (size);
        // Bytes wrap at 256, and since 37 is odd no value repeats within 256 bytes. Seed 1 gives
        // 1, 38, 75; another seed differs at every position.
        for (size_t i = 0; i < size; ++i)
            image[i] = uint8_t (seed + i * 37);
        return image;
    }
}

TEST_F (CompletePedalTest, ReportsItsPatchLayoutAndCount)
{
    PedalPatchData::Layout layout;
    layout.transferChunkSize = 300;
    layout.patchesPerBank = 50;
    layout.patchesPerGroup = 5;
    layout.numberingMode = 2;
    layout.positionBase = 1;
    layout.bankFormat = { 3, 3, 0, 0 };
    pedal.patches.setLayout (layout);
    pedal.patches.setPatches ({ patchImage (10, 1), patchImage (10, 2), patchImage (10, 3) });

    host().send ({ 0x52, 0x00, 0x6E, 0x44 });
    ASSERT_TRUE (host().collector.waitFor (1));
    // Numbers go out as two 7-bit bytes, low part first: 3 patches as 3, 0 and the chunk size 300
    // = 2 * 128 + 44 as 0x2C, 2. Then follow 50, 5, the numbering mode 2 and the position base 1;
    // the bank format closes the reply.
    EXPECT_EQ (host().body (0), (Bytes { 0x52, 0x00, 0x6E, 0x43, 3, 0, 0x2C, 2, 50, 0, 5, 0, 2, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 3, 0, 0 }));
}

TEST_F (CompletePedalTest, LoadsAPatchByBankGroupAndPositionPaddedToTheChunkSize)
{
    PedalPatchData::Layout layout;
    layout.transferChunkSize = 200;
    layout.patchesPerBank = 20;
    layout.patchesPerGroup = 10;
    pedal.patches.setLayout (layout);
    std::vector<Bytes> images;
    // Sizes run from 150 to 194 bytes, so each image falls short of the 200-byte chunk and needs
    // padding.
    for (uint8_t i = 0; i < 45; ++i)
        images.push_back (patchImage (150 + i, i));
    pedal.patches.setPatches (images);

    // Index 37: bank 1, group 1, position 7.
    host().send ({ 0x52, 0x00, 0x6E, 0x46, 1, 0, 1, 0, 7, 0 });
    ASSERT_TRUE (host().collector.waitFor (1));
    const auto body = host().body (0);
    // Four header bytes, three two-byte position numbers and a two-byte length, the packed image,
    // and five bytes of checksum.
    ASSERT_EQ (body.size(), 4 + 8 + packedLength (200) + 5);
    EXPECT_EQ (Bytes (body.begin(), body.begin() + 12), (Bytes { 0x52, 0x00, 0x6E, 0x45, 1, 0, 1, 0, 7, 0, 0x48, 1 }));

    Bytes unpacked (200);
    unpack7Bit (unpacked.data(), body.data() + 12, packedLength (200));
    auto expected = images[37];
    expected.resize (200, 0);
    EXPECT_EQ (unpacked, expected);
    // The checksum covers the padded 200 bytes, not the 187 of image 37.
    EXPECT_EQ (decodeUINT32_L7 (body.data() + body.size() - 5), crc32Raw (expected.data(), expected.size()));

    // A patch that does not exist is refused with a status.
    host().send ({ 0x52, 0x00, 0x6E, 0x46, 2, 0, 0, 0, 5, 0 });
    ASSERT_TRUE (host().collector.waitFor (2));
    // Bank 2, position 5 is index 2 * 20 + 5 = 45, one past the last of the 45 images.
    EXPECT_EQ (host().body (1), (Bytes { 0x52, 0x00, 0x6E, 0x00, 0x01 }));
    EXPECT_EQ (pedal.patches.getLoadCount(), 1u);
}

TEST_F (CompletePedalTest, NamesTheSelectedPatchByBankSelectAndProgramChange)
{
    PedalPatchData::Layout layout;
    layout.patchesPerGroup = 10;
    pedal.patches.setLayout (layout);
    pedal.patches.setSelected (1293); // group 129: MSB 1, LSB 1; position 3

    host().send ({ 0x52, 0x00, 0x6E, 0x33 });
    ASSERT_TRUE (host().collector.waitFor (3));
    const auto messages = host().collector.messages();
    // Bank select, high part on controller 0 and low part on controller 32, precedes the program
    // change, which picks position 3 in that group.
    EXPECT_EQ (messages[0], (Bytes { 0xB0, 0x00, 0x01 }));
    EXPECT_EQ (messages[1], (Bytes { 0xB0, 0x20, 0x01 }));
    EXPECT_EQ (messages[2], (Bytes { 0xC0, 0x03 }));
}

TEST_F (CompletePedalTest, ItsEditBufferHoldsTheSelectedPatch)
{
    const std::vector<Bytes> images { patchImage (20, 1), patchImage (20, 2), patchImage (20, 3) };
    pedal.patches.setPatches (images);
    EXPECT_EQ (pedal.patches.getEditBuffer(), images[0]) << "patch 0 is selected from the start";
    pedal.patches.setSelected (2);
    EXPECT_EQ (pedal.patches.getEditBuffer(), images[2]);
    pedal.patches.setSelected (7);
    EXPECT_EQ (pedal.patches.getEditBuffer(), images[2]) << "no such patch: the buffer stays";
}

TEST_F (CompletePedalTest, AddsNoUnitBeyondThoseItsPatchSupportReports)
{
    sim::PatchImageBuilder builder;
    builder.name ("SIX");
    for (int unit = 0; unit < 6; ++unit)
        builder.module (unit < 4 ? 0x01000010u : 0u);
    pedal.patches.setPatches ({ builder.build() });
    const auto addAtStart = [this]
    {
        Bytes report { 0x52, 0x00, 0x6E, 0x64, 0x03, 0x00, 10, 7 }; // the patch-wide unit, "add"
        appendUINT32_L7 (report, 0);
        // Earlier answers stay in the collector, so the wait is for one more than were there.
        const auto before = host().collector.count();
        host().send (report);
        ASSERT_TRUE (host().collector.waitFor (before + 1)) << "answered with the edit buffer";
    };

    PedalDeviceData::Support six;
    six.lastByte = 6;
    pedal.data.setPatchSupport (six);
    addAtStart();
    // The request is still answered, but the two units with id 0 take up places as well, so 4 + 2
    // units already reach the limit of 6.
    EXPECT_EQ (PedalImageEdits::entryCount (pedal.patches.getEditBuffer()), 6u) << "every unit in use, EMPTY ones too";

    PedalDeviceData::Support nine;
    nine.lastByte = 9;
    pedal.data.setPatchSupport (nine);
    addAtStart();
    EXPECT_EQ (PedalImageEdits::entryCount (pedal.patches.getEditBuffer()), 7u);
}

TEST_F (CompletePedalTest, KeepsItsEffectListInGroupsByCategory)
{
    const std::vector<PedalEffectList::Entry> entries {
        { "DRIVE.KF2", "1.01", false, true, 0x02000010, { 7, 8, 9 } },
        { "CHORUS.KF2", "2.0", true, true, 0x05000001, {} },
        { "FUZZ.KF2", "1.00", false, false, 0x02000020, {} },
    };
    pedal.setEffects (entries, { Bytes (5, 1), Bytes (6, 2), Bytes (7, 3) });

    const auto list = pedal.files.getFile (PedalEffectList::fileName);
    ASSERT_TRUE (list.has_value());
    // Two groups: category 2 with two records, category 5 with one.
    EXPECT_EQ (list->size(), 2 * (4 + 4 + PedalEffectList::groupPadding + 4) + 3 * 26);
    const auto records = parseRecordList (list->data(), list->size());
    ASSERT_EQ (records.size(), 3u);
    EXPECT_EQ (records[0].fileName(), "DRIVE.KF2");
    EXPECT_EQ (records[0].versionText(), "1.01");
    // Records are 26 bytes long; the three trailer bytes fill 23 to 25.
    EXPECT_EQ (records[0].bytes[23], 7);
    // The category is the top byte of the effect id, so FUZZ (2) moves ahead of CHORUS (5)
    // although it was given after it.
    EXPECT_EQ (records[1].fileName(), "FUZZ.KF2");
    EXPECT_FALSE (records[1].installed());
    EXPECT_EQ (records[2].effectId(), 0x05000001u);
    EXPECT_TRUE (records[2].favorite());
    // Contents pair with entries by the order given, not by the grouped order.
    EXPECT_EQ (pedal.files.getFile ("CHORUS.KF2"), Bytes (6, 2));
}

TEST_F (CompletePedalTest, ReadsItsEffectListBackAsItAndTheHostWriteIt)
{
    const std::vector<PedalEffectList::Entry> entries {
        { "DRIVE.KF2", "1.01", false, true, 0x02000010, { 7, 8, 9 } },
        { "CHORUS.KF2", "2.0", true, false, 0x05000001, {} },
    };
    auto file = PedalEffectList::build (entries);
    // A group as the host appends one: zeros, the marker, a 2-byte category, zeros, a record; and
    // a free place and a record without an id, which name nothing.
    file.insert (file.end(), 22, 0);
    // Three 0x3E and a zero open the group; 9, 0 is the category, low byte first, matching the top
    // byte of the ids below.
    file.insert (file.end(), { 0x3E, 0x3E, 0x3E, 0x00, 0x09, 0x00 });
    file.insert (file.end(), 20, 0);
    const std::vector<PedalEffectList::Entry> appended { { "HALL.KF2", "1.10", false, true, 0x09000001, {} },
                                                        { "FREE.KF2", "1.00", false, true, 0x09000002, {} },
                                                        { "NONE.KF2", "1.00", false, true, 0, {} } };
    for (size_t i = 0; i < appended.size(); ++i)
    {
        auto record = PedalEffectList::record (appended[i]);
        // An 0xFF as first byte turns the record into a free place.
        if (i == 1)
            record[0] = 0xFF;
        file.insert (file.end(), record.begin(), record.end());
    }
    file.insert (file.end(), { 0x3C, 0x3C, 0x3C, 0x00 });

    const auto read = PedalEffectList::parse (file);
    ASSERT_EQ (read.size(), 3u);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Built entries come back in their given order because their categories, 2 and 5, already
        // ascend.
        EXPECT_EQ (read[i].fileName, entries[i].fileName);
        EXPECT_EQ (read[i].version, entries[i].version);
        EXPECT_EQ (read[i].favorite, entries[i].favorite);
        EXPECT_EQ (read[i].installed, entries[i].installed);
        EXPECT_EQ (read[i].effectId, entries[i].effectId);
        EXPECT_EQ (read[i].trailer, entries[i].trailer);
    }
    EXPECT_EQ (read[2].fileName, "HALL.KF2");
    EXPECT_EQ (read[2].effectId, 0x09000001u);
    EXPECT_TRUE (PedalEffectList::parse (Bytes { 0x3E, 0x3E, 0x3E, 0x00, 1 }).empty()) << "a group cut short";
}

TEST_F (CompletePedalTest, AFaultCanSpareTheFirstExchangesOfItsTemplate)
{
    pedal.pedal.setFault ({ .kind = PedalFaultKind::noReply, .requestTemplate = SysExTemplate::EnterSyncMode, .times = 1, .skip = 2 });
    for (int i = 0; i < 4; ++i)
        host().send ({ 0x52, 0x00, 0x6E, 0x50 });
    // Requests 1 and 2 pass, 3 goes unanswered and 4 is answered again, which makes three replies.
    // Waiting until all four have arrived ensures that the missing fourth reply is not just a
    // request still under way.
    ASSERT_TRUE (pedal.pedal.waitForReceivedCount (4, 2000));
    ASSERT_TRUE (host().collector.waitFor (3));
    EXPECT_FALSE (host().collector.waitFor (4, std::chrono::milliseconds (100)));
}

// The tuner: entered, the pedal echoes the mode and then sends readings (note, then deviation) of its
// tuning; left or unplugged, the readings stop before anything else goes out.
TEST_F (CompletePedalTest, ItsTunerSendsReadingsFromEntryUntilLeftOrUnplugged)
{
    const Bytes enter { 0x52, 0x00, 0x6E, 0x64, 0x0B }, leave { 0x52, 0x00, 0x6E, 0x64, 0x0C };
    host().send (enter);
    ASSERT_TRUE (host().collector.waitFor (5)) << "the echo and two readings";
    auto messages = host().collector.messages();
    EXPECT_EQ (host().body (0), enter);
    for (size_t i = 1; i < 5; ++i)
    {
        ASSERT_EQ (messages[i].size(), 3u);
        EXPECT_EQ (messages[i][0], 0xB0);
        EXPECT_EQ (messages[i][1], i % 2 == 1 ? 0x62 : 0x63) << "the note, then the deviation";
    }
    const auto notes = PedalTunerSweep::notesOf (0, 0);
    EXPECT_EQ (messages[1][2], notes.front()) << "the first string of the chromatic tuner";
    EXPECT_TRUE (pedal.tuner.isRunning());

    host().send (leave);
    // How many readings precede the echo is not known, so the wait looks at the last message: the
    // echo is 5 + 2 = 7 bytes with F0 and F7, a reading 3.
    ASSERT_TRUE (testing_support::waitUntil ([&] { return host().collector.messages().back().size() == leave.size() + 2; }));
    EXPECT_FALSE (pedal.tuner.isRunning());
    const auto count = host().collector.count();
    EXPECT_EQ (host().body (count - 1), leave);

    // Nothing more comes before the answer to another request.
    host().send ({ 0x52, 0x00, 0x6E, 0x44 });
    ASSERT_TRUE (host().collector.waitFor (count + 1));
    // A late reading would have taken this index, so finding 0x43 here shows that none came.
    EXPECT_EQ (host().body (count)[3], 0x43) << "the patch information, next after the echo";

    host().send (enter);
    // The patch information, the echo and one reading of two messages make four more.
    ASSERT_TRUE (host().collector.waitFor (count + 4));
    pedal.unplug();
    EXPECT_FALSE (pedal.tuner.isRunning());
}
