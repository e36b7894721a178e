/*
 * Checks how a reply from the pedal is read as a status code, a success flag and a text. The
 * helpers frame a body, match it against a reply template so that the message holds the received
 * bytes, and the tests hand that message to BasicRespondence or FsRespondence. Tables fix which
 * codes have a text of their own. The last test skips the matching and passes messages too short
 * for a code, where isOk throws but getMessage still returns a text.
 */
#include "link/MessageTemplates.h"
#include "link/RespondenceParser.h"
#include "support/MidiBytes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using testing_support::sysExFromBody;
using Bytes = std::vector<uint8_t>;

namespace
{
    SysExMessage matchedReply (int templateNumber, const Bytes& body)
    {
        // Matching stores the received bytes in the message, so it runs on a local one. A mismatch
        // is reported without ending the test, and the message then comes back unfilled.
        SysExMessage reply (SysExTemplate::get (templateNumber));
        EXPECT_TRUE (reply.matches (sysExFromBody (body)));
        return reply;
    }

    SysExMessage statusReply (uint8_t code)
    {
        return matchedReply (SysExTemplate::Status, { 0x52, 0x00, 0x6E, 0x00, code });
    }

    SysExMessage fsStatusReply (const Bytes& code)
    {
        // The code starts at index 5, right behind these fixed bytes, and takes five bytes in the
        // table below.
        Bytes body { 0x52, 0x00, 0x6E, 0x60, 0x03 };
        body.insert (body.end(), code.begin(), code.end());
        return matchedReply (SysExTemplate::FfsStatus, body);
    }
}

TEST (RespondenceParser, GeneralStatusCodesReadAsTheirTexts)
{
    const std::vector<std::pair<int, std::string>> texts {
        { 0, "Correctly processed" },
        { 1, "Error: Erasing flash -- defect of flash (not mounted, etc.)" },
        { 2, "Error: Erasing flash -- incorrectly erased (values other than 0xFFFF were found)" },
        { 3, "Error: Writing flash -- defect of flash (not mounted, etc.)" },
        { 4, "Error: Writing flash -- memory incorrectly erased" },
        { 5, "Error: Timeout" },
        { 6, "Error: Illegal flash memory address" },
        { 7, "Error: Illegal data size" },
        { 8, "Error: CRC32 isn't correct" },
        { 9, "Error: Communications error" },
        { 10, "Unknown response code!" },
        { 12, "Unknown response code!" },
        { 15, "Unknown response code!" },
        { 16, "Error: Illegal patch number" },
        { 17, "Error: Impossible to upgrade" },
        { 18, "Error: EfxErase invalid data" },
        { 19, "Unknown response code!" },
        { 0x7F, "Unknown response code!" },
    };

    for (const auto& [code, text] : texts)
    {
        const BasicRespondence parser (statusReply (static_cast<uint8_t> (code)));
        EXPECT_EQ (parser.getCode(), code);
        EXPECT_EQ (parser.isOk(), code == 0) << code;
        EXPECT_EQ (parser.getMessage(), text) << code;
    }
}

// The field carries seven bits per byte, lowest first, with the top four bits in the fifth. For 1C
// 7F 7F 7F 0F the bits join to 0xFFFFFF9C, which is -100 as a signed value; an unsigned reading
// would miss every error text.
TEST (RespondenceParser, FileSystemStatusIsASigned32BitCode)
{
    struct Case
    {
        Bytes field;
        int code;
        std::string text;
    };
    const std::vector<Case> cases {
        { { 0x00, 0x00, 0x00, 0x00, 0x00 }, 0, "Correctly processed" },
        { { 0x7F, 0x7F, 0x7F, 0x7F, 0x0F }, -1, "Error: Status" },
        { { 0x7E, 0x7F, 0x7F, 0x7F, 0x0F }, -2, "Error: Parameter" },
        { { 0x7D, 0x7F, 0x7F, 0x7F, 0x0F }, -3, "Error: Disk access" },
        { { 0x7C, 0x7F, 0x7F, 0x7F, 0x0F }, -4, "Error: Not enough disk space" },
        { { 0x7B, 0x7F, 0x7F, 0x7F, 0x0F }, -5, "Error: Invalid format" },
        { { 0x7A, 0x7F, 0x7F, 0x7F, 0x0F }, -6, "Error: File not found" },
        { { 0x79, 0x7F, 0x7F, 0x7F, 0x0F }, -7, "Error: Already" },
        { { 0x78, 0x7F, 0x7F, 0x7F, 0x0F }, -8, "Error: End of file" },
        { { 0x1C, 0x7F, 0x7F, 0x7F, 0x0F }, -100, "Error: CRC" },
        { { 0x1B, 0x7F, 0x7F, 0x7F, 0x0F }, -101, "Error: Too large size" },
        { { 0x05, 0x00, 0x00, 0x00, 0x00 }, 5, "Unknown response code!" },
        { { 0x77, 0x7F, 0x7F, 0x7F, 0x0F }, -9, "Unknown response code!" },
    };

    for (const auto& c : cases)
    {
        const FsRespondence parser (fsStatusReply (c.field));
        EXPECT_EQ (parser.getCode(), c.code);
        EXPECT_EQ (parser.isOk(), c.code == 0) << c.code;
        EXPECT_EQ (parser.getMessage(), c.text) << c.code;
    }
}

TEST (RespondenceParser, AReplyTooShortForItsCodeFailsAndReadsAsUnknown)
{
    // Replies of another template that reach a parser by mistake.
    const SysExMessage shortFs (Bytes { 0x52, 0x00, 0x6E, 0x60, 0x03, 0xFF, 0xFF }, false, true);
    const FsRespondence fs (shortFs);
    // A five-byte code from index 5 needs ten bytes and this message has seven, so the read must
    // throw instead of returning a partial code.
    EXPECT_THROW (fs.getCode(), std::runtime_error);
    EXPECT_THROW (fs.isOk(), std::runtime_error);
    EXPECT_EQ (fs.getMessage(), "Unknown response code!");

    const SysExMessage empty (Bytes {}, true, true);
    const BasicRespondence basic (empty);
    EXPECT_THROW (basic.isOk(), std::runtime_error);
    EXPECT_EQ (basic.getMessage(), "Unknown response code!");
}
