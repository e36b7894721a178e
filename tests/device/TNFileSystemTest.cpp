/*
 * Drives the model's file commands against a simulated pedal and checks the bytes that arrive, the
 * errors raised, and the transcript of requests with their answers. A read runs find, open, chunk
 * requests and close; a write runs open, chunks and close, with the data cut into pieces of at
 * most 760 bytes. Failed reads and writes reach the caller as std::runtime_error, while unlink
 * hands its status back in the reply. Tests that need a lower size limit build a second rig,
 * because the limit is part of the config a rig is built with.
 */
#include "device/FileSystemRequests.h"
#include "device/TN.h"
#include "link/CommandTable.h"
#include "link/MessageTemplates.h"
#include "link/RespondenceParser.h"
#include "support/DeviceModelFixture.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/PedalExpectations.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
    using testing_support::DeviceModelRig;
    using testing_support::LogCapture;
    using testing_support::RecordingDelegate;
    using Strings = std::vector<std::string>;

    // Makes each byte depend on its index, so that swapped, repeated or shifted chunks show up in
    // a comparison. The values begin 11, 48, 85, 122, 159 and repeat after 256 bytes; 760 is not a
    // multiple of 256, so the second chunk starts with 227 where the first starts with 11.
    std::vector<uint8_t> pattern (size_t size)
    {
        std::vector<uint8_t> bytes (size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t> ((i * 37 + 11) & 0xFF); // top bits set too
        return bytes;
    }

    // MemoryBlock copies the bytes it is given, so the block stays valid after a temporary such as
    // pattern (1001) is gone.
    std::shared_ptr<const juce::MemoryBlock> blockOf (const std::vector<uint8_t>& bytes)
    {
        return std::make_shared<const juce::MemoryBlock> (bytes.data(), bytes.size());
    }

    std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    struct FileSystemTest : ::testing::Test
    {
        FileSystemTest() { testing_support::failOnUnexpectedMessages (rig.pedal); }

        // Declared before model, which is a reference taken from it: members are built in
        // declaration order.
        DeviceModelRig rig;
        TN& model = *rig.model;
    };
}

TEST_F (FileSystemTest, ReadsAFileOf1600BytesInThreeChunks)
{
    const auto content = pattern (1600);
    rig.files.addFile ("FLST_SEQ.KL2", content);

    const auto read = model.readDeviceFile ("FLST_SEQ.KL2");

    EXPECT_EQ (bytesOf (read), content);
    // 1600 bytes come as 760 + 760 + 80. A chunk takes two exchanges, the read answered by a
    // header and a continue answered by the data; one more continue then brings the status before
    // the close.
    EXPECT_EQ (rig.files.getTranscript(), (Strings {
        "find -> data FLST_SEQ.KL2", "continue -> status 0", "find end -> status 0",
        "open -> handle", "continue -> status 0",
        "read -> header", "continue -> chunk 760",
        "read -> header", "continue -> chunk 760",
        "read -> header", "continue -> chunk 80",
        "continue -> status 0", "close -> status 0" }));
    EXPECT_EQ (rig.files.getOpenHandleCount(), 0u) << "the close carried the handle of the open";

    // Every read asks for the handle's next 760 bytes.
    for (const auto& message : rig.pedal.getReceivedMessages())
    {
        auto readRequest = SysExTemplate::get (SysExTemplate::FfsRead);
        if (! readRequest.matches (message))
            continue;
        const auto& body = readRequest.getBytes();
        // The length is sent in groups of seven bits, lowest first: 0x78 + 0x05 * 128 = 120 + 640
        // = 760. The transcript above proves that reads took place; this loop looks at their
        // bytes.
        EXPECT_EQ (std::vector<uint8_t> (body.begin() + 10, body.end()), (std::vector<uint8_t> { 0x78, 0x05, 0, 0, 0 }));
    }
}

TEST_F (FileSystemTest, ReadsAnEmptyFileWithoutAskingForAChunk)
{
    rig.files.addFile ("EMPTY.KF2", {});

    EXPECT_EQ (model.readDeviceFile ("EMPTY.KF2").getSize(), 0u);
    // The file is still opened and closed when its size is 0; just the read requests are left out.
    EXPECT_EQ (rig.files.getTranscript(), (Strings {
        "find -> data EMPTY.KF2", "continue -> status 0", "find end -> status 0",
        "open -> handle", "continue -> status 0", "close -> status 0" }));
}

TEST_F (FileSystemTest, AMissingFileFailsTheFind)
{
    try
    {
        model.readDeviceFile ("NOPE.KF2");
        FAIL() << "a missing file was read";
    }
    catch (const std::runtime_error& e)
    {
        // The text names the find as the command that failed, and the transcript shows that no
        // open followed it.
        EXPECT_EQ (std::string (e.what()), "ERROR executing command : FFS Find - Error");
    }
    EXPECT_EQ (rig.files.getTranscript(), (Strings { "find -> status -6" }));
}

TEST_F (FileSystemTest, ARefusedStatusInTheMiddleOfAReadFailsTheRead)
{
    LogCapture log;
    rig.files.addFile ("DATA.KF2", pattern (1600));
    rig.files.refuseNext ("read", -3);

    EXPECT_THROW (model.readDeviceFile ("DATA.KF2"), std::runtime_error);
    // The caller gets an exception, so the meaning of status -3 is checked in the log.
    EXPECT_TRUE (log.contains ("ERROR in command : FFS Read - Error: Disk access"));
}

TEST_F (FileSystemTest, AnAnnouncedSizeAboveTheLimitIsNotRead)
{
    TNConfig config;
    config.maxDeviceFileSize = 1000;
    // The fixture's rig already exists with its own config. Its check for unexpected messages was
    // set on that rig's pedal, not on this one.
    DeviceModelRig small (config);
    small.files.addFile ("BIG.KF2", pattern (1600));

    EXPECT_THROW (small.model->readDeviceFile ("BIG.KF2"), std::runtime_error);
    // Three entries are the find's data, continue and end, as in the reads above: 1600 is over the
    // limit of 1000, so no open is sent.
    EXPECT_EQ (small.files.getTranscript().size(), 3u) << "only the find ran";

    // Asked for directly, the read stops at the open.
    EXPECT_THROW (small.model->executeAndWait (FileSystemRequests::read ("BIG.KF2", 1600)), std::runtime_error);
    // No continue follows the handle, so the limit also holds for a read that skips the find.
    EXPECT_EQ (small.files.getTranscript().back(), "open -> handle");
}

TEST_F (FileSystemTest, APedalThatSendsMoreThanItAnnouncedFailsTheRead)
{
    rig.files.addFile ("DATA.KF2", pattern (1600));
    // The first chunk fits, as 760 is below 800. The second brings the total to 1520 and fails the
    // read, so the last 80 bytes are not asked for.
    rig.files.announceSize (800);

    EXPECT_THROW (model.readDeviceFile ("DATA.KF2"), std::runtime_error);
    const auto transcript = rig.files.getTranscript();
    EXPECT_EQ (std::count (transcript.begin(), transcript.end(), "continue -> chunk 760"), 2)
        << "the read stopped at the chunk that went past the announced size";
}

TEST_F (FileSystemTest, WritesABlockOf760BytesWithOneWrite)
{
    // Exactly one full chunk: the transcript must show no second, empty write after it.
    const auto content = pattern (760);
    model.writeDeviceFile ("NEW.KF2", blockOf (content));

    EXPECT_EQ (rig.files.getFile ("NEW.KF2"), content);
    EXPECT_EQ (rig.files.getTranscript(), (Strings {
        "open -> handle", "continue -> status 0", "write -> data 760", "continue -> status 0", "close -> status 0" }));
}

TEST_F (FileSystemTest, WritesABlockOf1521BytesInThreeChunks)
{
    // 1521 = 2 * 760 + 1, the smallest size that needs a third chunk, here of a single byte.
    const auto content = pattern (1521);
    model.writeDeviceFile ("NEW.KF2", blockOf (content));

    EXPECT_EQ (rig.files.getFile ("NEW.KF2"), content);
    EXPECT_EQ (rig.files.getTranscript(), (Strings {
        "open -> handle", "continue -> status 0",
        "write -> data 760", "continue -> status 0",
        "write -> data 760", "continue -> status 0",
        "write -> data 1", "continue -> status 0",
        "close -> status 0" }));

    // Each write carries the handle, the length, the packed chunk and its checksum; the sim checks
    // the checksum, so a stored file proves them right. The open named the file after mode 1.
    const auto templates = testing_support::receivedTemplates (rig.pedal);
    EXPECT_EQ (std::count (templates.begin(), templates.end(), int (SysExTemplate::FfsWrite)), 3);
}

TEST_F (FileSystemTest, AnEmptyBlockIsWrittenWithoutAWriteMessage)
{
    model.writeDeviceFile ("EMPTY.KF2", blockOf ({}));

    // getFile gives an optional, so this proves that the file exists with no bytes; a file that
    // was not created would compare unequal.
    EXPECT_EQ (rig.files.getFile ("EMPTY.KF2"), std::vector<uint8_t> {});
    EXPECT_EQ (rig.files.getTranscript(), (Strings { "open -> handle", "continue -> status 0", "close -> status 0" }));
}

TEST_F (FileSystemTest, ABlockAboveTheLimitIsNotWritten)
{
    TNConfig config;
    config.maxDeviceFileSize = 1000;
    DeviceModelRig small (config);

    // One byte above the limit. The open has been answered when the write stops, but no data
    // follows and no file is stored.
    EXPECT_THROW (small.model->writeDeviceFile ("BIG.KF2", blockOf (pattern (1001))), std::runtime_error);
    EXPECT_EQ (small.files.getTranscript(), (Strings { "open -> handle" }));
    EXPECT_FALSE (small.files.getFile ("BIG.KF2").has_value());
}

TEST_F (FileSystemTest, TooManyFilesClosesFailsAndTellsTheListeners)
{
    RecordingDelegate listener;
    model.addListener (&listener);
    rig.files.addFile ("A.KF2", { 1 });
    rig.files.setFileCountLimit (1);
    // Kept here so that its use count can be watched: once the command and the engine have dropped
    // theirs, this is the one reference left.
    const auto block = blockOf (pattern (100));

    try
    {
        model.writeDeviceFile ("B.KF2", block);
        FAIL() << "the write was taken as done";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "ERROR executing command : FFS Write - Error");
    }

    EXPECT_TRUE (listener.waitFor ("fileSystemError"));
    EXPECT_EQ (listener.entries().front().argument, FileSystemError::tooManyFiles);
    // The close is sent even though the open gave no handle. Its own status -2 does not hide the
    // failure, which is still reported as a failed write.
    EXPECT_EQ (rig.files.getTranscript(), (Strings { "open -> status -4", "close -> status -2" }));
    EXPECT_EQ (rig.command (CommandKey::FfsWrite).state.load(), CommandState::Error);
    // The command let go of the block; the engine's copies of the request go as the run is recorded.
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return block.use_count() == 1; }, 2000));
    EXPECT_EQ (rig.files.getFileNames(), (Strings { "A.KF2" }));
    // The model belongs to the fixture and outlives this local listener, so it must not keep a
    // pointer to it.
    model.removeListener (&listener);
}

TEST_F (FileSystemTest, ARefusedChunkClosesTheFileAndFailsTheWrite)
{
    rig.files.addFile ("OLD.KF2", pattern (10));
    // The block would need three writes. The refusal of the first ends the sending, yet the close
    // still goes out, so no handle stays open.
    rig.files.refuseNext ("write", -100);

    EXPECT_THROW (model.writeDeviceFile ("OLD.KF2", blockOf (pattern (1521))), std::runtime_error);
    EXPECT_EQ (rig.files.getTranscript(), (Strings {
        "open -> handle", "continue -> status 0", "write -> status -100", "close -> status 0" }));
    EXPECT_EQ (rig.files.getOpenHandleCount(), 0u);
}

TEST_F (FileSystemTest, AWriteThatTimesOutLetsGoOfItsBlockAtTheNextWrite)
{
    PedalFault silent;
    silent.kind = PedalFaultKind::noReply;
    silent.requestTemplate = SysExTemplate::FfsWrite;
    // One silent reply is enough: the second write below must get its answers.
    silent.times = 1;
    rig.pedal.setFault (silent);

    auto first = blockOf (pattern (900));
    std::weak_ptr<const juce::MemoryBlock> watch = first;
    auto request = FileSystemRequests::write ("T.KF2", first);
    request.timeoutMs = 200;
    // The test gives up its own references, here and with request = {} below, so that watch shows
    // whether the command still holds the block.
    first.reset();
    EXPECT_THROW (model.executeAndWait (request), std::runtime_error);
    request = {};

    model.writeDeviceFile ("U.KF2", blockOf (pattern (10)));
    // Starting the next write replaces what the timed-out one left behind, which frees the first
    // block.
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (rig.files.getFile ("U.KF2"), pattern (10));
}

TEST_F (FileSystemTest, InfoDescriptorAndSpaceFillTheFileSystemFigures)
{
    rig.files.setInfoValues ({ 10, 20, 30, 40 });
    rig.files.setDescriptorValues ({ 100000, 2, 3 });
    rig.files.setTotalSpace (5000);
    rig.files.addFile ("A.KF2", pattern (1200));

    for (const auto key : { CommandKey::FfsInfoRead, CommandKey::FfsGetDescriptor, CommandKey::FfsSpace })
    {
        CommandRequest request;
        request.code = key;
        model.executeAndWait (request);
    }

    // The stored order differs from the order set above: the first value, 10, ends at index 2,
    // while 20 and 30 each move one place forward.
    EXPECT_EQ (model.fsInfo.infoValues, (std::array<uint16_t, 4> { 20, 30, 10, 40 }));
    EXPECT_EQ (model.fsInfo.descriptorValues, (std::array<uint32_t, 3> { 100000, 2, 3 }));
    EXPECT_EQ (model.fsInfo.totalSpace, 5000u);
    // 5000 in total less the 1200 bytes of A.KF2.
    EXPECT_EQ (model.fsInfo.freeSpace, 3800u);
}

TEST_F (FileSystemTest, UnlinkAndFlush)
{
    rig.files.addFile ("OLD.KF2", pattern (10));

    const auto removed = model.executeAndWait (FileSystemRequests::unlink ("OLD.KF2"));
    EXPECT_TRUE (rig.files.getFileNames().empty());
    EXPECT_EQ (FsRespondence (removed->replies[0]).getCode(), 0);

    // The unlink has no handler: its caller reads the status.
    const auto missing = model.executeAndWait (FileSystemRequests::unlink ("OLD.KF2"));
    // The same name is unlinked twice. The second attempt finds nothing, and executeAndWait
    // returns normally with that status in the reply, so a caller that needs to know must look at
    // it.
    EXPECT_EQ (FsRespondence (missing->replies[0]).getCode(), PedalFileSystem::statusNotFound);

    CommandRequest flush;
    flush.code = CommandKey::FfsFlush;
    EXPECT_NO_THROW (model.executeAndWait (flush));
    EXPECT_EQ (rig.files.getTranscript().back(), "flush -> continue");
}
