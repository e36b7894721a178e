#include "link/L7Numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;

    template <typename Append, typename Value>
    Bytes appended (Append append, Value value)
    {
        Bytes body { 0x52 };
        append (body, value);
        return { body.begin() + 1, body.end() };
    }
}

TEST (L7Numbers, AppendsLowGroupFirst)
{
    EXPECT_EQ (appended (appendUINT32_L7, 760u), (Bytes { 0x78, 0x05, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (appended (appendUINT32_L7, 0xFFFFFFFFu), (Bytes { 0x7F, 0x7F, 0x7F, 0x7F, 0x0F }));
    EXPECT_EQ (appended (appendUINT32_L7, static_cast<uint32_t> (-1)), (Bytes { 0x7F, 0x7F, 0x7F, 0x7F, 0x0F }));
    EXPECT_EQ (appended (appendUINT16_L7, 16384u), (Bytes { 0x00, 0x00 }));
    EXPECT_EQ (appended (appendUINT16_L7, 0x3FFFu), (Bytes { 0x7F, 0x7F }));
    EXPECT_EQ (appended (appendUINT16_L7, 300u), (Bytes { 0x2C, 0x02 }));
    EXPECT_EQ (appended (appendUINT64_L7, ~uint64_t { 0 }), (Bytes { 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x01 }));
}

TEST (L7Numbers, DecodesWhatIsAppendedAndIgnoresTopBits)
{
    for (const uint32_t value : { 0u, 1u, 127u, 128u, 760u, 0x12345678u, 0xFFFFFFFFu })
    {
        EXPECT_EQ (decodeUINT32_L7 (appended (appendUINT32_L7, value).data()), value);
        EXPECT_EQ (decodeUINT16_L7 (appended (appendUINT16_L7, value).data()), value & 0x3FFF);
    }
    for (const uint64_t value : { uint64_t { 0 }, uint64_t { 1 } << 63, uint64_t { 0x0123456789ABCDEF }, ~uint64_t { 0 } })
        EXPECT_EQ (decodeUINT64_L7 (appended (appendUINT64_L7, value).data()), value);

    const Bytes wide { 0x7F, 0x7F, 0x7F, 0x7F, 0x1F };
    EXPECT_EQ (decodeUINT32_L7 (wide.data()), 0xFFFFFFFFu);
    const Bytes high { 0xFF, 0xFF };
    EXPECT_EQ (decodeUINT16_L7 (high.data()), 0x3FFF);
    Bytes nineFull (9, 0x7F);
    nineFull.push_back (0x00);
    EXPECT_EQ (decodeUINT64_L7 (nineFull.data()), ~uint64_t { 0 } >> 1);
}

TEST (L7Numbers, CheckedReadersStayInsideTheBuffer)
{
    const Bytes body { 0x78, 0x05, 0x00, 0x00, 0x00, 0x2C, 0x02 };
    size_t pos = 0;
    uint32_t value32 = 0;
    ASSERT_TRUE (readUINT32_L7 (body.data(), body.size(), pos, value32));
    EXPECT_EQ (value32, 760u);
    EXPECT_EQ (pos, 5u);

    uint16_t value16 = 0;
    ASSERT_TRUE (readUINT16_L7 (body.data(), body.size(), pos, value16));
    EXPECT_EQ (value16, 300u);
    EXPECT_EQ (pos, 7u);

    // At the end, past the end, and at positions whose sum with the width would wrap around.
    for (const size_t start : { size_t { 6 }, size_t { 7 }, size_t { 100 }, std::numeric_limits<size_t>::max() - 1 })
    {
        pos = start;
        value16 = 0xBEEF;
        EXPECT_FALSE (readUINT16_L7 (body.data(), body.size(), pos, value16));
        EXPECT_EQ (pos, start);
        EXPECT_EQ (value16, 0xBEEF);
        uint64_t value64 = 7;
        EXPECT_FALSE (readUINT64_L7 (body.data(), body.size(), pos, value64));
        EXPECT_EQ (value64, 7u);
    }
    pos = 0;
    EXPECT_FALSE (readUINT32_L7 (nullptr, 0, pos, value32));

    EXPECT_TRUE (fieldFits (3, 4, 7));
    EXPECT_FALSE (fieldFits (4, 4, 7));
    EXPECT_FALSE (fieldFits (std::numeric_limits<uint64_t>::max(), 2, 7));
    EXPECT_FALSE (fieldFits (2, std::numeric_limits<uint64_t>::max(), 7));
}
