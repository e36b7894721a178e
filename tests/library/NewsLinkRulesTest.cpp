/*
 * Tests the rules that decide what becomes of a link on the news page, given the site's own host
 * name. They cover which addresses the web view may load, where a link that asks for a new window
 * goes, and which links are archives and what patch group each one names. Many addresses carry an
 * accepted host in the wrong place, so a plain text search would wrongly accept them.
 */
#include "library/NewsLinkRules.h"
#include "online/SafeFileName.h"

#include <gtest/gtest.h>

namespace
{
    const NewsLinkRules rules ("vorn-audio.example");
}

TEST (NewsLinkRules, WhatTheWebViewMayLoad)
{
    struct Case
    {
        const char* address;
        bool mayLoad;
    };
    const Case cases[] = {
        { "about:blank", true },
        { "https://vorn-audio.example/news/", true },
        { "http://www.vorn-audio.example/a.html?x=1", true },
        { "HTTPS://WWW.Vorn-Audio.Example:8443/a", true },
        { "https://user@vorn-audio.example/", true },
        { "https://w.soundcloud.com/player/?url=x", true },
        { "https://soundcloud.com/player", true },
        { "https://www.youtube.com/embed/abc", true },
        // Hostile or foreign addresses.
        { "about:blank#x", false },
        { "xabout:blank", false },
        { "javascript:alert('about:blank')", false },
        { "file:///etc/passwd#vorn-audio.example", false },
        { "ftp://vorn-audio.example/", false },
        { "http://other.example/?x=vorn-audio.example", false },
        { "http://vorn-audio.example.other.example/", false },
        { "http://evilvorn-audio.example/", false },
        { "http://vorn-audio.example@other.example/", false },
        { "http://other.example/vorn-audio.example/", false },
        { "https://soundcloud.com/artist/track", false },
        { "https://soundcloud.com/playerx", false },
        { "https://other.example/player/soundcloud.com/player", false },
        { "https://www.youtube.com/watch?v=abc", false },
        { "https://notyoutube.com/embed/abc", false },
        { "https:///path", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rules.mayLoad (c.address), c.mayLoad) << c.address;
}

TEST (NewsLinkRules, NewWindows)
{
    using W = NewsLinkRules::NewWindow;
    EXPECT_EQ (rules.forNewWindow ("https://www.vorn-audio.example/page"), W::loadHere);
    EXPECT_EQ (rules.forNewWindow ("https://soundcloud.com/artist/track"), W::openInSystemBrowser);
    EXPECT_EQ (rules.forNewWindow ("https://other.example/?soundcloud.com"), W::ignore);
    EXPECT_EQ (rules.forNewWindow ("file:///soundcloud.com/x"), W::ignore) << "only http(s) reaches the system browser";
    EXPECT_EQ (rules.forNewWindow ("mailto:x@soundcloud.com"), W::ignore);
    // The same kind of address may load inside the page, but it gets no window of its own.
    EXPECT_EQ (rules.forNewWindow ("https://www.youtube.com/embed/x"), W::ignore);
}

TEST (NewsLinkRules, ArchivesAndTheirGroupNames)
{
    EXPECT_TRUE (NewsLinkRules::isArchive ("https://vorn-audio.example/p/Pack1.zip"));
    // The ending is compared with its letter case, so .ZIP is not an archive.
    EXPECT_FALSE (NewsLinkRules::isArchive ("https://vorn-audio.example/p/Pack1.ZIP"));
    EXPECT_FALSE (NewsLinkRules::isArchive ("https://vorn-audio.example/p/Pack1.zip.html"));
    EXPECT_FALSE (rules.mayLoad ("https://other.example/p/Pack1.ZIP")) << "loads only by another rule";

    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/Pack1.zip"), "Pack1");
    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/Night%20Drive.zip"), "Night Drive");
    // The name decodes to ../../secret, which would leave the target folder. The checks ask for a
    // usable file name without a slash and leave its exact form open.
    const auto climbing = NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/..%2F..%2Fsecret.zip");
    EXPECT_TRUE (isSafeFileName (climbing.toStdString())) << climbing;
    EXPECT_FALSE (climbing.contains ("/")) << climbing;
    // Nothing remains once the ending is removed, so a fixed name takes its place.
    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/.zip"), "Patches");
    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/a%00b.zip"), "a") << "the text ends at a decoded NUL";
}
