#include "online/StableRecordList.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    struct Named
    {
        int id = 0;
        std::string name;
        int reused = 0;

        bool sameAs (const Named& other) const { return id == other.id && name == other.name; }
    };
}

TEST (StableRecordList, ARefreshKeepsEveryRecordThatWasHandedOut)
{
    StableRecordList<Named> list;
    list.replace ({ { 1, "one" }, { 2, "two" } });
    auto* one = list.findFirst ([] (const Named& r) { return r.id == 1; });
    auto* two = list.findFirst ([] (const Named& r) { return r.id == 2; });
    ASSERT_NE (one, nullptr);
    ASSERT_NE (two, nullptr);

    // "two" changes: a new record takes its place; the old one stays readable for its holder.
    list.replace ({ { 1, "one" }, { 2, "TWO" } }, [] (Named& r) { ++r.reused; });
    EXPECT_EQ (list.findFirst ([] (const Named& r) { return r.id == 1; }), one);
    EXPECT_EQ (one->reused, 1);
    auto* newTwo = list.findFirst ([] (const Named& r) { return r.id == 2; });
    ASSERT_NE (newTwo, two);
    EXPECT_EQ (newTwo->name, "TWO");
    EXPECT_EQ (two->name, "two");

    // A list that goes back to earlier content finds the earlier record again; nothing grows.
    list.replace ({ { 2, "two" } });
    EXPECT_EQ (list.snapshot(), std::vector<Named*> { two });
    EXPECT_EQ (list.keptCount(), 3u);

    // The same record twice in one list is kept twice, not shared.
    list.replace ({ { 5, "five" }, { 5, "five" } });
    const auto current = list.snapshot();
    ASSERT_EQ (current.size(), 2u);
    EXPECT_NE (current[0], current[1]);

    list.replace ({});
    EXPECT_TRUE (list.snapshot().empty());
    EXPECT_EQ (list.findFirst ([] (const Named&) { return true; }), nullptr);
    EXPECT_EQ (one->name, "one");
}
