#include "online/SafeJson.h"
#include "online/ServerListReader.h"

#include <gtest/gtest.h>

TEST (SafeJson, RefusesDeepNestingAndOverlongNumbersOutsideStrings)
{
    struct Case
    {
        juce::String text;
        bool safe;
    };
    const std::vector<Case> cases {
        { "[[[1]]]", true },
        { "[[[[1]]]]", false },                          // one level too deep for the limit of 3
        { "{\"a\": [{\"b\": 1}]}", true },
        { "{\"a\": \"[[[[[[\"}", true },                 // brackets inside a string are text
        { "{\"a\": \"\\\"[[[[[[\"}", true },             // so after an escaped quote
        { "[123456789012345678]", true },                // 18 digits
        { "[1234567890123456789]", false },              // 19 digits
        { "[-1234567890123456789.5e3]", false },
        { "[\"12345678901234567890\"]", true },
        { "[1.123456789012345678, 12345678901234567.5]", true },
        // Exponents: the toolkit reads them into an int without an overflow check.
        { "[1e308, 2.5E-0000324, 1.e+9999, 0e-0]", true },  // leading zeros do not count
        { "{\"a\": 0e+00004000000000}", false },
        { "[1E12345]", false },
        { "[-1.5e-12345]", false },
        { "[\"0e+00004000000000\", true, false, null]", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SafeJson::isSafeToParse (c.text, 3), c.safe) << c.text;
}

TEST (SafeJson, ParseGivesVoidForWhatIsRefusedOrNoJson)
{
    EXPECT_TRUE (SafeJson::parse ("[[[[1]]]]", 3).isVoid());
    EXPECT_TRUE (SafeJson::parse ("{\"a\": 44444444444444444444}", 3).isVoid());
    EXPECT_TRUE (SafeJson::parse ("{\"a\": ", 3).isVoid());
    EXPECT_EQ (static_cast<int> (SafeJson::parse ("{\"a\": 12}", 3)["a"]), 12);

    // The server's lists are read the same way.
    EXPECT_TRUE (ServerListReader::parse ("{\"apps\": [{\"appName\": 99999999999999999999}]}").isVoid());
    EXPECT_TRUE (ServerListReader::parse ("{\"a\": 0e+00004000000000}").isVoid());
    EXPECT_FALSE (ServerListReader::readAppVersions ("{\"apps\": [{\"appName\": 99999999999999999999}]}").has_value());
}
