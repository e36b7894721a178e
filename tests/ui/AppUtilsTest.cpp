/*
 * Pins how path parts are joined: one separator between them, a trailing slash or backslash
 * already present kept as it is, and a null part ending the list.
 */
#include "ui/AppUtils.h"

#include <gtest/gtest.h>

TEST (AppUtils, JoinPathAddsOneSeparatorBetweenParts)
{
    struct Case { std::string joined, expected; };
    const Case cases[] = {
        { AppUtils::JoinPath ("", "a", "b", nullptr), "/a/b" },
        { AppUtils::JoinPath ("x/", "a", nullptr), "x/a" },
        { AppUtils::JoinPath ("x\\", "a", nullptr), "x\\a" },
        { AppUtils::JoinPath ("x", "a", "b"), "x/a/b" },
        { AppUtils::JoinPath ("x", nullptr, "ignored"), "x" },
        { AppUtils::JoinPath ("x"), "x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.joined, c.expected);
}
