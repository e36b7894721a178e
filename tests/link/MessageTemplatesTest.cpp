#include "link/L7Numbers.h"
#include "link/MessageTemplates.h"
#include "support/MidiBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

using testing_support::midiFromRaw;
using testing_support::rawBytes;
using testing_support::sysExFromBody;
using Bytes = std::vector<uint8_t>;

namespace
{
    std::vector<uint32_t> range (uint32_t first, uint32_t last)
    {
        std::vector<uint32_t> positions (last - first + 1);
        std::iota (positions.begin(), positions.end(), first);
        return positions;
    }

    int matchingTemplate (const juce::MidiMessage& message, int first, int last)
    {
        for (int number = first; number <= last; ++number)
        {
            SysExMessage copy (SysExTemplate::get (number));
            if (copy.matches (message))
                return number;
        }
        return -1;
    }
}

TEST (MessageTemplates, PlaceholderPositionsAreThoseOfTheProtocol)
{
    const std::map<int, std::vector<uint32_t>> withPlaceholders {
        { 0, { 4 } },          { 1, { 1 } },       { 2, range (5, 12) },    { 16, range (5, 9) },
        { 17, { 1, 5, 6, 7 } }, { 20, range (7, 19) }, { 22, { 5 } },         { 23, range (5, 14) },
        { 25, range (5, 9) },  { 27, range (5, 17) }, { 30, { 1 } },        { 32, { 1 } },
        { 34, { 1 } },         { 36, { 1 } },      { 38, { 1 } },           { 39, { 1, 5, 6, 7 } },
        { 40, { 1 } },         { 42, { 1 } },      { 43, range (4, 9) },    { 47, { 2 } },
        { 48, { 2 } },         { 49, { 1 } },      { 50, range (5, 12) },   { 51, range (5, 10) },
        { 54, { 2 } },         { 55, { 2 } },      { 56, { 1, 5, 6, 7, 8 } }, { 61, { 5 } },
    };
    const std::vector<int> withTail { 12, 14, 17, 20, 22, 24, 30, 34, 36, 38, 40, 42, 44, 45 };
    const std::vector<int> channel { 47, 48, 49, 54, 55 };

    for (int number = 0; number < SysExTemplate::count; ++number)
    {
        const auto& message = SysExTemplate::get (number);
        const auto found = withPlaceholders.find (number);
        EXPECT_EQ (message.getPlaceholders(), found != withPlaceholders.end() ? found->second : std::vector<uint32_t> {})
            << "template " << number;
        EXPECT_EQ (message.hasVariableTail(), std::count (withTail.begin(), withTail.end(), number) == 1) << number;
        EXPECT_EQ (message.isSysExMessage(), std::count (channel.begin(), channel.end(), number) == 0) << number;
    }

    EXPECT_EQ (SysExTemplate::get (SysExTemplate::EmulationModelSend).getBytes(),
               Bytes ({ 0x52, 0x00, 0x6E, 0x58, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST (MessageTemplates, EveryTemplateMatchesWhatItBuildsAndNoOtherTemplateIsTheSame)
{
    const uint8_t params[10] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A };
    const Bytes withTail { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10 };

    for (int number = 0; number < SysExTemplate::count; ++number)
    {
        const auto& constant = SysExTemplate::get (number);
        SysExMessage request (constant);
        const auto sent = request.hasVariableTail() ? request.build (withTail) : request.build (params, 10);

        SysExMessage reply (constant);
        ASSERT_TRUE (reply.matches (sent)) << "template " << number;
        EXPECT_TRUE (reply == constant) << number;
        EXPECT_EQ (reply.getBytes(), request.getBytes()) << number;

        for (int other = number + 1; other < SysExTemplate::count; ++other)
            EXPECT_FALSE (constant == SysExTemplate::get (other)) << number << " and " << other;
    }

    // The constants themselves are untouched by the builds and matches of their copies.
    EXPECT_EQ (SysExTemplate::get (SysExTemplate::Status).getBytes(), Bytes ({ 0x52, 0x00, 0x6E, 0x00, 0xFF }));
    EXPECT_EQ (SysExTemplate::get (SysExTemplate::PatchData).getBytes(), Bytes ({ 0x52, 0x00, 0x6E, 0x45 }));
}

TEST (MessageTemplates, RepliesOfThePedalMatchTheirTemplates)
{
    SysExMessage status (SysExTemplate::get (SysExTemplate::Status));
    ASSERT_TRUE (status.matches (midiFromRaw ({ 0xF0, 0x52, 0x00, 0x6E, 0x00, 0x05, 0xF7 })));
    EXPECT_EQ (status.getByte (4), 0x05);

    const auto fromDevice7 = sysExFromBody ({ 0x52, 0x07, 0x6E, 0x64, 0x12, 0x01, 0x02 });
    EXPECT_EQ (matchingTemplate (fromDevice7, 0, SysExTemplate::count - 1), SysExTemplate::EditPatchDump);
    EXPECT_EQ (matchingTemplate (sysExFromBody ({ 0x52, 0x07, 0x6E, 0x00, 0x00 }), 0, SysExTemplate::count - 1), -1);

    Bytes identity { 0x7E, 0x00, 0x06, 0x02, 0x52, 0x00, 0x00, 0x01, 0x23, '1', '.', '2', '0' };
    SysExMessage identityReply (SysExTemplate::get (SysExTemplate::IdentityReply));
    ASSERT_TRUE (identityReply.matches (sysExFromBody (identity)));
    auto pos = identityReply.getPlaceholderPos (0);
    EXPECT_EQ (identityReply.readUint32 (pos), 0x00000123u);
    EXPECT_EQ (identityReply.readSTRING (pos, 4), "1.20");
    identity.push_back (0x00);
    EXPECT_FALSE (identityReply.matches (sysExFromBody (identity)));
    identity.resize (13);
    identity[4] = 0x41; // another manufacturer
    EXPECT_FALSE (identityReply.matches (sysExFromBody (identity)));

    EXPECT_EQ (matchingTemplate (midiFromRaw ({ 0xB0, 0x00, 0x01 }), 47, 49), 47);
    EXPECT_EQ (matchingTemplate (midiFromRaw ({ 0xB0, 0x20, 0x01 }), 47, 49), 48);
    EXPECT_EQ (matchingTemplate (midiFromRaw ({ 0xC0, 0x01 }), 47, 49), 49);
    for (const auto& onChannel2 : { Bytes { 0xB1, 0x00, 0x01 }, Bytes { 0xB1, 0x20, 0x01 }, Bytes { 0xC1, 0x01 } })
        EXPECT_EQ (matchingTemplate (midiFromRaw (onChannel2), 47, 49), -1);
}

TEST (MessageTemplates, RequestsAreBuiltFromTheirArguments)
{
    const uint8_t zeros[10] = {};
    SysExMessage identity (SysExTemplate::get (SysExTemplate::IdentityRequest));
    EXPECT_EQ (rawBytes (identity.build (zeros, 10)), Bytes ({ 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 }));

    SysExMessage unlink (SysExTemplate::get (SysExTemplate::FfsUnlink));
    const auto sent = rawBytes (unlink.build (std::string ("FX.KF2")));
    EXPECT_EQ (sent, Bytes ({ 0xF0, 0x52, 0x00, 0x6E, 0x60, 0x24, 'F', 'X', '.', 'K', 'F', '2', 0, 0, 0, 0, 0, 0, 0, 0xF7 }));

    SysExMessage open (SysExTemplate::get (SysExTemplate::FfsOpen));
    EXPECT_EQ (rawBytes (open.build (Bytes { 2, 'A', '.', 'B' })),
               Bytes ({ 0xF0, 0x52, 0x00, 0x6E, 0x60, 0x20, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'A', '.', 'B', 0xF7 }));

    // A template without placeholders and tail always sends the same bytes.
    SysExMessage send (SysExTemplate::get (SysExTemplate::EmulationModelSend));
    const auto fixed = rawBytes (send.build (Bytes (30, 0x11)));
    EXPECT_EQ (fixed, rawBytes (send.build (std::string ("text"))));
    EXPECT_EQ (fixed.size(), 20u);
}

TEST (MessageTemplates, AParameterValueSentIsReadBackFromTheEcho)
{
    for (const uint32_t value : { 0u, 760u, 0x3FFFu, 0x80000000u, 0xFFFFFFFFu })
    {
        Bytes args { 0x00, 0x02, 0x07 };
        appendUINT32_L7 (args, value);
        SysExMessage request (SysExTemplate::get (SysExTemplate::ParamChange));
        const auto sent = request.build (args);

        SysExMessage echo (SysExTemplate::get (SysExTemplate::ParamChange));
        ASSERT_TRUE (echo.matches (sent));
        auto pos = echo.getDataStart();
        EXPECT_EQ (echo.readByte (pos), 0x00);
        EXPECT_EQ (echo.read7Bit (pos), 0x02);
        EXPECT_EQ (echo.read7Bit (pos), 0x07);
        EXPECT_EQ (echo.readUINT32_L7 (pos), value);
        EXPECT_EQ (pos, echo.getBytes().size());
    }
}

TEST (MessageTemplates, NumbersOutsideTheTableAreRefused)
{
    EXPECT_THROW (SysExTemplate::get (-1), std::out_of_range);
    EXPECT_THROW (SysExTemplate::get (SysExTemplate::count), std::out_of_range);
    EXPECT_EQ (&SysExTemplate::get (SysExTemplate::AllInitialize), &SysExTemplate::get (63));
}
