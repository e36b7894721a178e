/*
 * Tests a message class driven by a byte template in which 0xFF marks a placeholder. The build
 * functions fill the placeholders and return a MIDI message, matches compares an incoming message
 * with the template and captures its bytes, and the read functions decode fields from those bytes.
 * The two constructor flags say whether data may follow the template and whether the message is
 * system-exclusive, framed by F0 and F7. Many tests reuse one message for several calls, because
 * nothing from an earlier build or match may show up in a later one.
 */
#include "link/SysExMessage.h"
#include "support/MidiBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using testing_support::midiFromRaw;
using testing_support::rawBytes;
using testing_support::sysExFromBody;
using Bytes = std::vector<uint8_t>;

namespace
{
    // Eight placeholders at indexes 5 to 12, with fixed bytes before them.
    const Bytes paramChange { 0x52, 0x00, 0x6E, 0x64, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    const Bytes patchData { 0x52, 0x00, 0x6E, 0x45 };
    const Bytes displayReply { 0x52, 0xFF, 0x6E, 0x64, 0x01 };

    Bytes framed (const Bytes& body)
    {
        Bytes raw { 0xF0 };
        raw.insert (raw.end(), body.begin(), body.end());
        raw.push_back (0xF7);
        return raw;
    }

    // A message whose bytes are given directly: the readers then see exactly these bytes.
    SysExMessage messageOf (const Bytes& body)
    {
        // The body serves as its own template: fixed bytes equal themselves and a 0xFF accepts
        // itself as a placeholder, so the match succeeds for whatever bytes a test supplies.
        SysExMessage message (body, true, true);
        EXPECT_TRUE (message.matches (body.data(), body.size()));
        return message;
    }

    std::string readerError (const std::function<void()>& read)
    {
        try
        {
            read();
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        // Returned when nothing was thrown, so that a missing error shows up as a plain text
        // difference in the comparison.
        return "no error";
    }
}

TEST (SysExMessage, PlaceholdersAndDataStartFollowFromTheTemplate)
{
    struct Case
    {
        Bytes bytes;
        bool tail;
        std::vector<uint32_t> placeholders;
        uint32_t dataStart;
    };
    // With a tail, data starts right after the template, so its start equals the template length.
    // Without one it starts at the first placeholder, or is 0 if there is none. The second case
    // has its first placeholder at 1 and eight bytes, yet its data starts at 8.
    const std::vector<Case> cases {
        { { 0x52, 0x00, 0x6E, 0x60, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, false, { 5, 6, 7, 8, 9 }, 5 },
        { { 0x52, 0xFF, 0x6E, 0x60, 0x04, 0xFF, 0xFF, 0xFF }, true, { 1, 5, 6, 7 }, 8 },
        { { 0x52, 0x00, 0x6E, 0x59 }, false, {}, 0 },
        { patchData, true, {}, 4 },
        { displayReply, true, { 1 }, 5 },
        { { 0xC0, 0xFF }, false, { 1 }, 1 },
        { {}, false, {}, 0 },
    };

    for (const auto& c : cases)
    {
        const SysExMessage message (c.bytes, c.tail, true);
        EXPECT_EQ (message.getPlaceholders(), c.placeholders);
        EXPECT_EQ (message.getDataStart(), c.dataStart);
        EXPECT_EQ (message.getTemplateLength(), c.bytes.size());
        EXPECT_EQ (message.getBytes(), c.bytes);

        const auto count = static_cast<int> (c.placeholders.size());
        // An index outside the list gives 0 instead of an error, on both sides: -1 and one past
        // the last placeholder.
        EXPECT_EQ (message.getPlaceholderPos (-1), 0u);
        EXPECT_EQ (message.getPlaceholderPos (count), 0u);
        if (count > 0)
        {
            EXPECT_EQ (message.getPlaceholderPos (count - 1), c.placeholders.back());
        }
    }
}

TEST (SysExMessage, BuildFromDataFillsPlaceholdersInOrderAndZeroesTheRest)
{
    SysExMessage message (paramChange, false, true);
    // Three bytes for eight placeholders leave five, which must go out as 0 and not as the
    // template's 0xFF, a value not allowed inside a system-exclusive message.
    EXPECT_EQ (rawBytes (message.build (Bytes { 1, 2, 3 })),
               framed ({ 0x52, 0x00, 0x6E, 0x64, 0x03, 1, 2, 3, 0, 0, 0, 0, 0 }));

    // Without a tail, data beyond the placeholders is ignored.
    EXPECT_EQ (rawBytes (message.build (Bytes (20, 9))),
               framed ({ 0x52, 0x00, 0x6E, 0x64, 0x03, 9, 9, 9, 9, 9, 9, 9, 9 }));
}

TEST (SysExMessage, BuildFromDataAppendsTheTailAfterTheWholeTemplate)
{
    SysExMessage message (patchData, true, true);
    const Bytes data (300, 0x11);
    const auto sent = rawBytes (message.build (data));
    // F0, four template bytes, 300 data bytes and F7 make 306.
    ASSERT_EQ (sent.size(), 306u);
    EXPECT_EQ (Bytes (sent.begin(), sent.begin() + 5), Bytes ({ 0xF0, 0x52, 0x00, 0x6E, 0x45 }));
    EXPECT_EQ (Bytes (sent.begin() + 5, sent.end() - 1), data);
    EXPECT_EQ (sent.back(), 0xF7);

    EXPECT_EQ (rawBytes (message.build (Bytes {})), framed (patchData));

    // Placeholders first, the rest of the data follows the template.
    SysExMessage open ({ 0x52, 0x00, 0x6E, 0x60, 0x20, 0xFF, 0x00 }, true, true);
    // The only placeholder is at index 5 and a fixed 00 follows it. The 2 goes into the
    // placeholder, while A and B land behind the 00, not directly behind the 2.
    EXPECT_EQ (rawBytes (open.build (Bytes { 2, 'A', 'B' })), framed ({ 0x52, 0x00, 0x6E, 0x60, 0x20, 2, 0x00, 'A', 'B' }));
    EXPECT_EQ (rawBytes (open.build (Bytes { 1 })), framed ({ 0x52, 0x00, 0x6E, 0x60, 0x20, 1, 0x00 }));
}

TEST (SysExMessage, BuildFromTextFillsPlaceholdersAndNeverSendsAnEarlierTail)
{
    Bytes find { 0x52, 0x00, 0x6E, 0x60, 0x25, 0x00, 0x00 };
    // The 13 placeholders start at index 7, after two fixed zeros, so AB takes the first two and
    // the other eleven become 0.
    find.insert (find.end(), 13, 0xFF);
    SysExMessage message (find, true, true);

    Bytes expected (find.begin(), find.begin() + 7);
    expected.insert (expected.end(), { 0x41, 0x42 });
    expected.insert (expected.end(), 11, 0x00);
    EXPECT_EQ (rawBytes (message.build (std::string ("AB"))), framed (expected));

    // A data build with a tail, then a text build: the text build carries the template only.
    message.build (Bytes (40, 0x33));
    // Had the 27 bytes left over from the data build stayed in the message, they would follow the
    // text here.
    EXPECT_EQ (rawBytes (message.build (std::string ("AB"))), framed (expected));

    // Characters beyond the placeholders are ignored.
    const auto longName = rawBytes (message.build (std::string (30, 'x')));
    // Twenty template bytes plus F0 and F7 make 22, although the text has 30 characters.
    EXPECT_EQ (longName.size(), find.size() + 2);
}

TEST (SysExMessage, BuildFromParamsReadsOnlyTheGivenParams)
{
    SysExMessage message (paramChange, false, true);
    const auto params = std::make_unique<uint8_t[]> (3); // exactly three bytes: ASan sees any overread
    params[0] = 7;
    params[1] = 8;
    params[2] = 9;
    EXPECT_EQ (rawBytes (message.build (params.get(), 3)),
               framed ({ 0x52, 0x00, 0x6E, 0x64, 0x03, 7, 8, 9, 0, 0, 0, 0, 0 }));

    const uint8_t ten[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_EQ (rawBytes (message.build (ten, 10)),
               framed ({ 0x52, 0x00, 0x6E, 0x64, 0x03, 1, 2, 3, 4, 5, 6, 7, 8 }));
    // A null pointer counts as no params even with a count of 10, so the placeholders are filled
    // with 0.
    EXPECT_EQ (rawBytes (message.build (nullptr, 10)),
               framed ({ 0x52, 0x00, 0x6E, 0x64, 0x03, 0, 0, 0, 0, 0, 0, 0, 0 }));

    SysExMessage tailed (displayReply, true, true);
    tailed.build (Bytes (12, 0x05));
    // Params fill placeholders only, even when the template allows a tail: the 1 goes into index 1
    // and the other nine values are left out, as are the bytes of the build before.
    EXPECT_EQ (rawBytes (tailed.build (ten, 10)), framed ({ 0x52, 0x01, 0x6E, 0x64, 0x01 }));
}

TEST (SysExMessage, ChannelTemplatesBuildShortMessages)
{
    SysExMessage program ({ 0xC0, 0xFF }, false, false);
    // Channel messages carry their own status byte as the first template byte, so no F0 or F7 is
    // added.
    EXPECT_EQ (rawBytes (program.build (Bytes { 5 })), Bytes ({ 0xC0, 0x05 }));

    SysExMessage bankLow ({ 0xB0, 0x20, 0xFF }, false, false);
    EXPECT_EQ (rawBytes (bankLow.build (Bytes { 1 })), Bytes ({ 0xB0, 0x20, 0x01 }));
    const uint8_t params[10] = { 3 };
    // Ten params for one placeholder: only the first is used, and the message keeps its three-byte
    // length.
    EXPECT_EQ (rawBytes (bankLow.build (params, 10)), Bytes ({ 0xB0, 0x20, 0x03 }));
}

TEST (SysExMessage, MatchesByTheLengthRulesOfEachMessageForm)
{
    struct Case
    {
        const char* what;
        Bytes templateBytes;
        bool tail;
        bool sysEx;
        Bytes raw;
        bool matches;
    };
    const Bytes status { 0x52, 0x00, 0x6E, 0x00, 0xFF };
    const Bytes tuner { 0xB0, 0x62, 0xFF };
    // Without a tail the body must have exactly the template's length; with one it may be longer
    // but not shorter. The message kind must agree with the template's flag as well. The case with
    // no final F7 has the same total size as a valid status reply, so only its last byte can give
    // it away. A lone F0 is refused even by an empty template, while F0 F7 passes as an empty
    // body.
    const std::vector<Case> cases {
        { "status reply", status, false, true, framed ({ 0x52, 0x00, 0x6E, 0x00, 0x05 }), true },
        { "other device byte on a fixed one", status, false, true, framed ({ 0x52, 0x07, 0x6E, 0x00, 0x05 }), false },
        { "longer body, no tail", status, false, true, framed ({ 0x52, 0x00, 0x6E, 0x00, 0x05, 0x00 }), false },
        { "shorter body", status, false, true, framed ({ 0x52, 0x00, 0x6E, 0x00 }), false },
        { "shorter body with a tail", displayReply, true, true, framed ({ 0x52, 0x00, 0x6E, 0x64 }), false },
        { "tail template, bare", displayReply, true, true, framed ({ 0x52, 0x07, 0x6E, 0x64, 0x01 }), true },
        { "tail template, tail", displayReply, true, true, framed ({ 0x52, 0x00, 0x6E, 0x64, 0x01, 1, 2 }), true },
        { "no final F7", status, false, true, { 0xF0, 0x52, 0x00, 0x6E, 0x00, 0x05, 0x00 }, false },
        { "lone F0", {}, true, true, { 0xF0 }, false },
        { "empty body", {}, true, true, { 0xF0, 0xF7 }, true },
        { "control change", tuner, false, false, { 0xB0, 0x62, 0x15 }, true },
        { "control change on channel 2", tuner, false, false, { 0xB1, 0x62, 0x15 }, false },
        { "system-exclusive at a channel template", tuner, false, false, framed ({ 0x52, 0x62, 0x15 }), false },
        { "channel message at a system-exclusive template", { 0xB0, 0x62, 0xFF }, false, true, { 0xB0, 0x62, 0x15 }, false },
        { "channel message shorter than the template", tuner, false, false, { 0xC0, 0x01 }, false },
        { "program change", { 0xC0, 0xFF }, false, false, { 0xC0, 0x09 }, true },
    };

    for (const auto& c : cases)
    {
        SysExMessage message (c.templateBytes, c.tail, c.sysEx);
        EXPECT_EQ (message.matches (midiFromRaw (c.raw)), c.matches) << c.what;
    }
}

TEST (SysExMessage, AMatchCapturesPlaceholdersAndTailAndAMismatchChangesNothing)
{
    SysExMessage message (displayReply, true, true);
    ASSERT_TRUE (message.matches (sysExFromBody ({ 0x52, 0x03, 0x6E, 0x64, 0x01, 0x10, 0x20 })));
    EXPECT_EQ (message.getBytes(), Bytes ({ 0x52, 0x03, 0x6E, 0x64, 0x01, 0x10, 0x20 }));
    EXPECT_EQ (message.getDataStart(), 5u);

    // This body fits up to its fifth byte, where 02 meets a fixed 01. The placeholder before it
    // already differs, 04 against 03, so storing bytes while still comparing would leave a 04
    // behind.
    EXPECT_FALSE (message.matches (sysExFromBody ({ 0x52, 0x04, 0x6E, 0x64, 0x02, 0x30 })));
    EXPECT_EQ (message.getBytes(), Bytes ({ 0x52, 0x03, 0x6E, 0x64, 0x01, 0x10, 0x20 }));

    // The copied template bytes include the 0xFF at index 1, which matches as the placeholder's
    // value.
    Bytes big (200, 0x01);
    std::copy (displayReply.begin(), displayReply.end(), big.begin());
    ASSERT_TRUE (message.matches (sysExFromBody (big)));
    EXPECT_EQ (message.getBytes().size(), 200u);
    // A shorter match after a longer one must also shrink the stored bytes, or 180 bytes of the
    // previous tail would remain readable.
    big.resize (20);
    ASSERT_TRUE (message.matches (sysExFromBody (big)));
    EXPECT_EQ (message.getBytes(), big);

    SysExMessage tuner ({ 0xB0, 0x62, 0xFF }, false, false);
    ASSERT_TRUE (tuner.matches (midiFromRaw ({ 0xB0, 0x62, 0x15 })));
    // No F0 is stripped from a channel message, so index 0 is the status byte and the captured
    // value is at index 2.
    EXPECT_EQ (tuner.getByte (2), 0x15);
}

TEST (SysExMessage, ABodyShorterThanTheTemplateIsRefused)
{
    SysExMessage message (paramChange, false, true);
    const auto body = std::make_unique<uint8_t[]> (5); // ASan sees any read past the five bytes
    std::copy (paramChange.begin(), paramChange.begin() + 5, body.get());
    // The template has 13 bytes and the body five, all equal to the template's first five. The
    // length has to be checked before the bytes, since comparing on would read past the
    // allocation.
    EXPECT_FALSE (message.matches (body.get(), 5));
    EXPECT_FALSE (message.matches (nullptr, 0));
    // The refused bodies left the template bytes in place, with 0xFF still in the placeholders.
    EXPECT_EQ (message.getBytes(), paramChange);
}

TEST (SysExMessage, EqualityComparesTheTemplateOnly)
{
    const SysExMessage status ({ 0x52, 0x00, 0x6E, 0x00, 0xFF }, false, true);
    SysExMessage matched (status);
    ASSERT_TRUE (matched.matches (sysExFromBody ({ 0x52, 0x00, 0x6E, 0x00, 0x08 })));
    EXPECT_TRUE (matched == status);
    // Both flags differ here and the messages are still equal: only the template bytes count, not
    // the tail flag, the message kind or any captured bytes.
    EXPECT_TRUE (status == SysExMessage ({ 0x52, 0x00, 0x6E, 0x00, 0xFF }, true, false));

    SysExMessage tailed (displayReply, true, true);
    ASSERT_TRUE (tailed.matches (sysExFromBody ({ 0x52, 0x00, 0x6E, 0x64, 0x01, 1, 2, 3 })));
    EXPECT_TRUE (tailed == SysExMessage (displayReply, true, true));

    EXPECT_FALSE (status == SysExMessage ({ 0x52, 0x00, 0x6E, 0x01, 0xFF }, false, true));
    // A placeholder is no wildcard in this comparison: 0xFF and 00 at the same index make two
    // different templates.
    EXPECT_FALSE (status == SysExMessage ({ 0x52, 0xFF, 0x6E, 0x00, 0xFF }, false, true));
    EXPECT_FALSE (status == SysExMessage ({ 0x52, 0x00, 0x6E, 0x00 }, false, true));
    EXPECT_TRUE (SysExMessage ({}, false, true) == SysExMessage ({}, true, false));
}

TEST (SysExMessage, ReadersDecodeTheirFieldsAndAdvance)
{
    const Bytes ones (9, 0x7F);
    const auto withLast = [&ones] (uint8_t last)
    {
        Bytes b (ones);
        b.push_back (last);
        return b;
    };

    uint32_t pos = 0;
    // This reader takes full bytes with the highest first, unlike the L7 readers below, which take
    // seven bits per byte with the lowest first.
    EXPECT_EQ (messageOf ({ 0x12, 0x34, 0x56, 0x78 }).readUint32 (pos), 0x12345678u);
    EXPECT_EQ (pos, 4u);

    // Four bytes give 28 bits, so the fifth can add only its low four. Bit 4 of 0x1F falls outside
    // the 32 bits, and both values read the same.
    for (const uint8_t fifth : { uint8_t { 0x0F }, uint8_t { 0x1F } })
    {
        pos = 0;
        EXPECT_EQ (messageOf ({ 0x7F, 0x7F, 0x7F, 0x7F, fifth }).readUINT32_L7 (pos), 0xFFFFFFFFu);
        EXPECT_EQ (pos, 5u);
    }
    pos = 0;
    // 0x78 is 120 and 0x05 counts 128 each, so 120 + 640 = 760.
    EXPECT_EQ (messageOf ({ 0x78, 0x05, 0x00, 0x00, 0x00 }).readUINT32_L7 (pos), 760u);

    pos = 0;
    // Nine bytes fill 63 bits and the lowest bit of the tenth becomes bit 63. With a tenth byte of
    // 0 the result is half the range.
    EXPECT_EQ (messageOf (withLast (0x01)).readUINT64_L7 (pos), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ (pos, 10u);
    pos = 0;
    EXPECT_EQ (messageOf (withLast (0x00)).readUINT64_L7 (pos), std::numeric_limits<uint64_t>::max() >> 1);

    pos = 0;
    EXPECT_EQ (messageOf ({ 0x7F, 0x7F }).readUINT16_L7 (pos), 0x3FFF);
    EXPECT_EQ (pos, 2u);

    const auto text = messageOf ({ 0x41, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0x43, 0x44 });
    pos = 0;
    // The text ends at the first zero, but the position moves by the whole field width. The next
    // field therefore starts at 10 and not at 2.
    EXPECT_EQ (text.readSTRING (pos, 10), "AB");
    EXPECT_EQ (pos, 10u);
    EXPECT_EQ (text.readSTRING (pos, 0), "");
    EXPECT_EQ (pos, 10u);
    EXPECT_EQ (text.readSTRING (pos, 2), "CD");

    const auto mixed = messageOf ({ 0x9A, 0x9A, 0x01, 0x02, 0x03 });
    pos = 0;
    EXPECT_EQ (mixed.readByte (pos), 0x9A);
    // read7Bit drops the top bit, so 0x9A gives 0x1A, where readByte returned the same value
    // whole.
    EXPECT_EQ (mixed.read7Bit (pos), 0x1A);
    EXPECT_EQ (pos, 2u);
    uint8_t data[3] = {};
    mixed.readDATA (pos, 3, data);
    EXPECT_EQ (Bytes (data, data + 3), Bytes ({ 1, 2, 3 }));
    EXPECT_EQ (pos, 5u);
    // A length of zero copies nothing, so the null destination is accepted and the position stays
    // put.
    mixed.readDATA (pos, 0, nullptr);
    EXPECT_EQ (pos, 5u);
    EXPECT_EQ (mixed.getByte (1), 0x9A);
}

TEST (SysExMessage, ReadersRefuseFieldsPastTheEndWithoutMovingThePosition)
{
    const auto message = messageOf (Bytes (12, 0x01));
    // Adding 4 to this value in 32 bits would wrap to 2, which looks like a position inside the
    // message.
    constexpr uint32_t farAway = std::numeric_limits<uint32_t>::max() - 1;
    uint8_t sink[16] = {};

    struct Case
    {
        uint32_t start;
        std::function<void (uint32_t&)> read;
        std::string error;
    };
    // The position in each error text is where the field would have ended, not where it began: a
    // four-byte read from 10 reports 14. The sink holds 16 bytes, so the 13-byte read is refused
    // because of the message's size.
    const std::vector<Case> cases {
        { 10, [&] (uint32_t& p) { message.readUint32 (p); }, "ERROR: Fetching uint32_t from message at pos: 14, data size: 12" },
        { 8, [&] (uint32_t& p) { message.readUINT32_L7 (p); }, "ERROR: Fetching UINT32_L7 from message at pos: 13, data size: 12" },
        { 3, [&] (uint32_t& p) { message.readUINT64_L7 (p); }, "ERROR: Fetching UINT64_L7 from message at pos: 13, data size: 12" },
        { 11, [&] (uint32_t& p) { message.readUINT16_L7 (p); }, "ERROR: Fetching UINT16_L7 from message at pos: 13, data size: 12" },
        { 5, [&] (uint32_t& p) { message.readSTRING (p, 8); }, "ERROR: Fetching STRING from message at pos: 13, data size: 12" },
        { 0, [&] (uint32_t& p) { message.readDATA (p, 13, sink); }, "ERROR: Fetching DATA from message at pos: 13, data size: 12" },
        { 12, [&] (uint32_t& p) { message.readByte (p); }, "ERROR: Fetching BYTE from message at pos: 13, data size: 12" },
        { 12, [&] (uint32_t& p) { message.read7Bit (p); }, "ERROR: Fetching BYTE from message at pos: 13, data size: 12" },
        // Position and width are added in 64 bits: a sum that would wrap in 32 bits is still refused.
        { farAway, [&] (uint32_t& p) { message.readUint32 (p); }, "ERROR: Fetching uint32_t from message at pos: 4294967298, data size: 12" },
        { 4, [&] (uint32_t& p) { message.readDATA (p, std::numeric_limits<uint32_t>::max(), sink); },
          "ERROR: Fetching DATA from message at pos: 4294967299, data size: 12" },
        { farAway, [&] (uint32_t& p) { message.readSTRING (p, 8); }, "ERROR: Fetching STRING from message at pos: 4294967302, data size: 12" },
    };

    for (const auto& c : cases)
    {
        uint32_t pos = c.start;
        EXPECT_EQ (readerError ([&] { c.read (pos); }), c.error);
        // A failed read leaves the position on the field's start, so a caller can try another
        // reader from the same place.
        EXPECT_EQ (pos, c.start) << c.error;
    }

    // getByte takes an index and follows the same rule: index 12 would end at 13, which is past
    // the 12 bytes.
    EXPECT_EQ (readerError ([&] { message.getByte (12); }), "ERROR: Fetching BYTE from message at pos: 13, data size: 12");

    // The last byte itself is readable.
    uint32_t pos = 8;
    // The field ends at 8 + 4 = 12, exactly the size, so the limit itself is allowed.
    EXPECT_EQ (message.readUint32 (pos), 0x01010101u);
    EXPECT_EQ (pos, 12u);
}
