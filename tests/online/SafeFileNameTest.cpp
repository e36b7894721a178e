#include "online/SafeFileName.h"

#include <gtest/gtest.h>

TEST (SafeFileName, RefusesNamesThatCouldLeaveTheirFolder)
{
    for (const char* name : { "DELAY", "CHORUS.KF2", "Warm Lead.kptc", "a.b.c", "\xE3\x83\x87\xE3\x82\xA3" })
        EXPECT_TRUE (isSafeFileName (name)) << name;

    for (const char* name : { "", ".", "..", ".hidden", "../x", "a/b", "a\\b", "x..y", "..\\..\\evil", "tab\there",
                              "line\nfeed", "del\x7F", "\xFF\xFE", "\xC0\xAF" })
        EXPECT_FALSE (isSafeFileName (name)) << name;

    EXPECT_FALSE (isSafeFileName (std::string ("nul\0byte", 8)));
    EXPECT_TRUE (isSafeFileName (std::string (255, 'a')));
    EXPECT_FALSE (isSafeFileName (std::string (256, 'a')));
    EXPECT_FALSE (isSafeFileName ("abcdef", 5));
}
