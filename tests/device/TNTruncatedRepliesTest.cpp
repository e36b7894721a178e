#include "device/TN.h"
#include "link/CommandTable.h"
#include "support/DeviceModelFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    using testing_support::DeviceModelRig;
    using testing_support::LogCapture;
    using Bytes = std::vector<uint8_t>;

    enum class Handler { general, fileSystem, effect, patch };

    struct Case
    {
        const char* what;
        uint64_t key;
        Handler handler;
        // Index into the command's replies. The message must match that reply, and the counters of
        // the command are set from it.
        uint32_t replyIndex;
        // The message without the SysEx start and end bytes, which createSysExMessage adds.
        Bytes body;
        CommandState state = CommandState::Processing;
        // Becomes transferFlag. The rows for FfsRead use the same reply index 2 for a chunk header
        // and for the chunk's data, and this flag tells the handler which of them it has.
        bool chunkPending = false;
        bool expectFalse = true; // a short message is refused; otherwise it is ignored
    };

    Bytes operator+ (Bytes a, const Bytes& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // Zero is a valid seven-bit data byte, so the padding cannot end a SysEx message early.
    Bytes zeros (size_t n) { return Bytes (n, 0); }

    // Message starts shared by several rows; they are complete enough for the reply to match, so
    // that what follows is cut short and not the start.
    const Bytes fsData { 0x52, 0x00, 0x6E, 0x60, 0x04, 0x00, 0x00, 0x00 };
    const Bytes openData { 0x52, 0x00, 0x6E, 0x60, 0x04, 0x20, 0x00, 0x00 };
    const Bytes patchInfo { 0x52, 0x00, 0x6E, 0x43 };
    const Bytes patchData { 0x52, 0x00, 0x6E, 0x45 };
    const Bytes editDump { 0x52, 0x00, 0x6E, 0x64, 0x12 };

    // Fills the name up with zeros to 14 bytes: "DIST.KF2" has 8 characters and gets 6 zeros. A
    // longer name would be cut.
    Bytes name14 (const std::string& name)
    {
        Bytes bytes (name.begin(), name.end());
        bytes.resize (14, 0);
        return bytes;
    }

    const std::vector<Case>& cases()
    {
        // Built on the first call and kept, so the references the tests take stay valid. A sum in
        // zeros() keeps the fields apart: 8 + 4 in the patch dump row gives eight bytes before the
        // checksum and four of the checksum, which is too few.
        static const std::vector<Case> all = {
            { "Support KFX without fields", CommandKey::SupportKfx, Handler::general, 0, { 0x52, 0x00, 0x6E, 0x54 } },
            { "Support KFX with a short level stream", CommandKey::SupportKfx, Handler::general, 0,
              Bytes { 0x52, 0x00, 0x6E, 0x54 } + zeros (5 + 10 + 40) },
            { "Support Patch without its last byte", CommandKey::SupportPatch, Handler::general, 0,
              Bytes { 0x52, 0x00, 0x6E, 0x47 } + zeros (15) },
            { "InfoRead with two values", CommandKey::FfsInfoRead, Handler::fileSystem, 0, fsData + zeros (6) },
            { "GetDescriptor with one value", CommandKey::FfsGetDescriptor, Handler::fileSystem, 0, fsData + zeros (2 + 4 + 5) },
            { "Space without the free space", CommandKey::FfsSpace, Handler::fileSystem, 0, fsData + zeros (2 + 5 + 2) },
            { "Find without the size", CommandKey::FfsFind, Handler::fileSystem, 0, fsData + zeros (6 + 13 + 2 + 1) },
            { "Read's open with a short handle", CommandKey::FfsRead, Handler::fileSystem, 0, openData + zeros (3) },
            { "Read's chunk header without the length", CommandKey::FfsRead, Handler::fileSystem, 2, fsData + zeros (2 + 1) },
            { "Read's chunk shorter than its checksum", CommandKey::FfsRead, Handler::fileSystem, 2, fsData + zeros (2 + 3),
              CommandState::Processing, true },
            { "Read's chunk without its length", CommandKey::FfsRead, Handler::fileSystem, 2, fsData + zeros (1),
              CommandState::Processing, true },
            { "Write's open with a short handle", CommandKey::FfsWrite, Handler::fileSystem, 0, openData + zeros (2) },
            { "Product info without its bytes", CommandKey::FxProductInfo, Handler::effect, 0,
              Bytes { 0x52, 0x00, 0x6E, 0x64, 0x10 } + zeros (2) },
            { "Global data with five of its ten bytes", CommandKey::FxGlobalData, Handler::effect, 0,
              Bytes { 0x52, 0x00, 0x6E, 0x64, 0x09 } + zeros (2 + 5) },
            { "Param info with a short name", CommandKey::FxParamInfo, Handler::effect, 1,
              Bytes { 0x52, 0x00, 0x6E, 0x64, 0x06 } + zeros (10) },
            { "Param info of a known effect with short device info", CommandKey::FxParamInfo, Handler::effect, 1,
              Bytes { 0x52, 0x00, 0x6E, 0x64, 0x06 } + name14 ("DIST.KF2") + zeros (10) },
            { "Edit patch dump shorter than its checksum", CommandKey::FxEditPatchDump, Handler::effect, 0,
              Bytes { 0x52, 0x00, 0x6E, 0x64, 0x12 } + zeros (3 + 4), CommandState::Completed },
            { "Edit patch dump without its flag", CommandKey::FxEditPatchDump, Handler::effect, 0,
              Bytes { 0x52, 0x00, 0x6E, 0x64, 0x12 }, CommandState::Completed },
            { "Display values shorter than an item", CommandKey::FxDisplayParam, Handler::effect, 0,
              Bytes { 0x52, 0x00, 0x6E, 0x64, 0x01 } + zeros (13), CommandState::Processing, false, false },
            { "Patch info without its last format bytes", CommandKey::PatchInfo, Handler::patch, 0,
              patchInfo + zeros (23), CommandState::Completed }, // one byte short of its 24
            { "Patch info with half a number", CommandKey::PatchInfo, Handler::patch, 0, patchInfo + zeros (3),
              CommandState::Completed },
            { "Patch load without the position", CommandKey::PatchLoad, Handler::patch, 0, patchData + zeros (4),
              CommandState::Completed },
            { "Patch load shorter than its checksum", CommandKey::PatchLoad, Handler::patch, 0, patchData + zeros (8 + 3),
              CommandState::Completed },
            { "Patch save's data without its numbers", CommandKey::PatchSave, Handler::patch, 0, patchData + zeros (5) },
            { "Patch save's data shorter than its checksum", CommandKey::PatchSave, Handler::patch, 0, patchData + zeros (8 + 4) },
            { "Patch dump without the group", CommandKey::PatchDump, Handler::patch, 0, patchData + zeros (2),
              CommandState::Completed },
            { "Patch dump shorter than its checksum", CommandKey::PatchDump, Handler::patch, 0, patchData + zeros (8 + 4),
              CommandState::Completed },
            { "Patch change without its flag", CommandKey::PatchChangeListen, Handler::patch, 0, editDump,
              CommandState::Completed },
            { "Patch change shorter than its checksum", CommandKey::PatchChangeListen, Handler::patch, 0,
              editDump + zeros (3 + 4), CommandState::Completed },
            { "Param change's reload without the skipped bytes", CommandKey::PatchParamChange, Handler::patch, 0,
              editDump + zeros (2), CommandState::Completed },
            { "Type change's reload shorter than its checksum", CommandKey::PatchParamTypeChange, Handler::patch, 0,
              editDump + zeros (3 + 1), CommandState::Completed },
        };
        return all;
    }

    struct TruncatedRepliesTest : ::testing::TestWithParam<size_t>
    {
        DeviceModelRig rig;
        // Bound to the rig's model, so rig has to be declared first.
        TN& model = *rig.model;
    };
}

TEST_P (TruncatedRepliesTest, AShortMessageIsRefusedWithTheLogLineAndChangesNothing)
{
    const auto& c = cases()[GetParam()];
    SCOPED_TRACE (c.what);

    model.installedEffects.findOrCreate ("DIST.KF2", 1)->deviceInfoFlag = 9;
    {
        const std::scoped_lock lock (model.patchMutex);
        model.patchTable.patches.resize (1);
        model.patchTable.patches[0].name = "KEEP";
        model.patchTable.patchesPerBank = 10;
        model.patchTable.patchesPerGroup = 5;
        model.patchTable.patchCount = 1;
    }
    const auto kfxBefore = model.kfxSupport;
    const auto fsBefore = model.fsInfo;

    // A copy of the registered command, as the engine leaves it when the reply has matched.
    Command command (rig.command (c.key));
    const auto message = juce::MidiMessage::createSysExMessage (c.body.data(), int (c.body.size()));
    ASSERT_TRUE (command.replies.at (c.replyIndex).matches (message)) << "the message must reach the handler";
    command.nextReply = c.replyIndex + 1;
    command.sent = c.replyIndex + 2;
    command.state = c.state;
    command.transferFlag = c.chunkPending;
    command.transferSize = 5000;
    command.request.dataBlock = std::make_shared<const juce::MemoryBlock> (100);
    const auto ownParams = command.request.params;

    LogCapture log;
    bool result = true;
    switch (c.handler)
    {
        case Handler::general:    result = model.commandReceived (command, true); break;
        case Handler::fileSystem: result = model.filesystemCommandReceived (command, true); break;
        case Handler::effect:     result = model.fxCommandReceived (command, true); break;
        case Handler::patch:      result = model.patchCommandReceived (command, true); break;
    }

    if (c.expectFalse)
    {
        EXPECT_FALSE (result);
        EXPECT_TRUE (log.contains ("Error processing command " + command.name + " : ERROR: Fetching"))
            << (log.getLines().empty() ? std::string ("no log line") : log.getLines().front());
    }
    else
    {
        EXPECT_TRUE (result);
    }
    EXPECT_EQ (model.kfxSupport, kfxBefore);
    EXPECT_EQ (model.fsInfo, fsBefore);
    EXPECT_EQ (command.transferData.getSize(), 0u);
    EXPECT_EQ (command.transferText, "");
    EXPECT_EQ (command.request.params, ownParams);
    EXPECT_NE (command.state.load(), CommandState::Error) << "a short message is not a refusal";
    EXPECT_EQ (model.installedEffects.findByFileName ("DIST.KF2")->deviceInfoFlag, 9);
    EXPECT_EQ (model.installedEffects.size(), 1u);
    EXPECT_EQ (model.copyEditingPatch()->name, "KEEP");
    {
        const std::scoped_lock lock (model.patchMutex);
        EXPECT_EQ (model.patchTable.patches.size(), 1u);
        EXPECT_EQ (model.patchTable.patchCount, 1);
        EXPECT_EQ (model.patchTable.patchesPerGroup, 5);
        EXPECT_EQ (model.patchTable.editingIndex, 0u);
    }
    EXPECT_TRUE (model.getDisplayParams().empty());
}

// Range leaves out its end, so the last index is size() - 1, and a new row gets its test without a
// change here.
INSTANTIATE_TEST_SUITE_P (EveryHandler, TruncatedRepliesTest, ::testing::Range (size_t { 0 }, cases().size()));
