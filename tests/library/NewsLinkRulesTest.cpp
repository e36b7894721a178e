/*
 * Pins down how NewsLinkRules judges a web address: whether the web view may load it, what a
 * request for a new window leads to, which addresses are fetched as patch archives and what group
 * name an archive gives. The tests feed literal addresses to the rules and compare the verdicts,
 * so no network is involved. Most share one set of rules with a single host; the archive test
 * builds its own with a second host, and the loopback check one with a numeric host.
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
        // A backslash ends the host, as the web view reads it.
        { "http://evil.example\\@vorn-audio.example/", false },
        { "http://vorn-audio.example\\@evil.example/", true },
        { "https://soundcloud.com\\@evil.example/player", false },
        { "https://www.youtube.com\\embed\\abc", true },
        // Hosts the web view would read otherwise, or not at all.
        { "http://vorn-audio.example%2F@evil.example/", false },
        { "http://evil.example%2Evorn-audio.example/", false },
        { "http://vorn-audio.exa mple/", false },
        { "http://www.vorn-audio.example:80x/", false },
        { "http://www.vorn-audio.example:123456/", false },
    };
    // One assertion serves all rows, so the address goes into the failure text to tell which row
    // broke.
    for (const auto& c : cases)
        EXPECT_EQ (rules.mayLoad (c.address), c.mayLoad) << c.address;

    // The maker's host in numbers has no subdomains.
    const NewsLinkRules loopback ("127.0.0.1");
    EXPECT_TRUE (loopback.mayLoad ("http://127.0.0.1:8080/news/"));
    EXPECT_FALSE (loopback.mayLoad ("http://evil.example\\@127.0.0.1/"));
    EXPECT_FALSE (loopback.mayLoad ("http://x.127.0.0.1/"));
}

TEST (NewsLinkRules, NewWindows)
{
    using W = NewsLinkRules::NewWindow;
    EXPECT_EQ (rules.forNewWindow ("https://www.vorn-audio.example/page"), W::loadHere);
    // mayLoad refuses this same address in the table above, yet a new window for it is handed on:
    // the two verdicts are separate.
    EXPECT_EQ (rules.forNewWindow ("https://soundcloud.com/artist/track"), W::openInSystemBrowser);
    // The host decides, not a search of the whole text: soundcloud.com stands in the query here.
    EXPECT_EQ (rules.forNewWindow ("https://other.example/?soundcloud.com"), W::ignore);
    EXPECT_EQ (rules.forNewWindow ("file:///soundcloud.com/x"), W::ignore) << "only http(s) reaches the system browser";
    EXPECT_EQ (rules.forNewWindow ("mailto:x@soundcloud.com"), W::ignore);
    // An embed address may load inside a page, but a new window for it is dropped.
    EXPECT_EQ (rules.forNewWindow ("https://www.youtube.com/embed/x"), W::ignore);
}

TEST (NewsLinkRules, ArchivesAreFetchedOnlyFromTheMakersHostsJudgedOnThePath)
{
    // Both hosts count for archives: the row with files.vorn-cdn.example:8080 is fetched through
    // the second one, port included.
    const NewsLinkRules maker ("vorn-audio.example", "files.vorn-cdn.example");
    struct Case
    {
        const char* address;
        const char* fetched; // empty: not fetched
    };
    // The address to fetch is put together from the parts that were judged, not passed through as
    // given. The user name and the fragment are dropped, backslashes become slashes, and the port
    // and the query stay: Pack1.zip?v=2#top is fetched as Pack1.zip?v=2.
    const Case cases[] = {
        { "https://vorn-audio.example/p/Pack1.zip", "https://vorn-audio.example/p/Pack1.zip" },
        { "https://www.vorn-audio.example/p/Pack1.zip?v=2#top", "https://www.vorn-audio.example/p/Pack1.zip?v=2" },
        { "http://files.vorn-cdn.example:8080/a/B.zip", "http://files.vorn-cdn.example:8080/a/B.zip" },
        // Fetched from the host that was judged, as the web view reads the address.
        { "http://user:pw@vorn-audio.example/p/Pack1.zip", "http://vorn-audio.example/p/Pack1.zip" },
        { "http://vorn-audio.example\\p\\Pack1.zip", "http://vorn-audio.example/p/Pack1.zip" },
        { "http://vorn-audio.example\\@127.0.0.1/Pack1.zip", "http://vorn-audio.example/@127.0.0.1/Pack1.zip" },
        // Other hosts: loopback, the local network, anyone's.
        { "http://127.0.0.1/news/Pack1.zip", "" },
        { "http://192.168.1.10:8000/Pack1.zip", "" },
        { "http://[::1]/Pack1.zip", "" },
        { "http://evil.example\\@vorn-audio.example/Pack1.zip", "" },
        { "http://vorn-audio.example.evil.example/Pack1.zip", "" },
        { "ftp://vorn-audio.example/Pack1.zip", "" },
        // Not an archive by its path.
        { "http://evil.example/?h=x/y.zip", "" },
        { "https://vorn-audio.example/?h=x/y.zip", "" },
        { "https://vorn-audio.example/p#Pack1.zip", "" },
        { "https://vorn-audio.example/p/Pack1.ZIP", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (maker.archiveToFetch (c.address), juce::String (c.fetched)) << c.address;
        // Whatever is fetched must also be an archive by the static check, which knows no hosts.
        // The reverse is not tested, because a row refused for its host can still name an archive.
        if (*c.fetched != 0)
        {
            EXPECT_TRUE (NewsLinkRules::isArchive (c.address)) << c.address;
        }
    }
    EXPECT_FALSE (NewsLinkRules::isArchive ("http://evil.example/?h=x/y.zip"));
    EXPECT_TRUE (maker.mayLoad ("https://vorn-audio.example/?h=x/y.zip")) << "a page of the maker's, not an archive";
}

TEST (NewsLinkRules, ArchivesAndTheirGroupNames)
{
    EXPECT_TRUE (NewsLinkRules::isArchive ("https://vorn-audio.example/p/Pack1.zip"));
    // Unlike the host, the ending is compared with its letter case.
    EXPECT_FALSE (NewsLinkRules::isArchive ("https://vorn-audio.example/p/Pack1.ZIP"));
    EXPECT_FALSE (NewsLinkRules::isArchive ("https://vorn-audio.example/p/Pack1.zip.html"));
    EXPECT_FALSE (rules.mayLoad ("https://other.example/p/Pack1.ZIP")) << "loads only by another rule";

    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/Pack1.zip"), "Pack1");
    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/Night%20Drive.zip"), "Night Drive");
    // The backslash counts as a slash and the query is cut off before the last path part is taken,
    // so the name is Pack2 and not b.
    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p\\Pack2.zip?from=a/b.zip"), "Pack2");
    // Decoded, the last part reads ../../secret.zip, which would lead out of a folder if it were
    // used as a name. The test fixes only that the result is a single usable file name, not its
    // exact text.
    const auto climbing = NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/..%2F..%2Fsecret.zip");
    EXPECT_TRUE (isSafeFileName (climbing.toStdString())) << climbing;
    EXPECT_FALSE (climbing.contains ("/")) << climbing;
    // Nothing is left once the ending is removed, and a group needs a name, so a fixed one steps
    // in.
    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/.zip"), "Patches");
    EXPECT_EQ (NewsLinkRules::groupNameOf ("https://vorn-audio.example/p/a%00b.zip"), "a") << "the text ends at a decoded NUL";
}
