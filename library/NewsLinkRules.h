#pragma once

#include <juce_core/juce_core.h>

// Which addresses the News page's web view may show, which archive links are fetched, and what a
// new-window request does. Addresses are parsed as the web view parses them, never searched for a
// host name: only http and https count, and a backslash before the query stands for "/" (so it ends
// the host); a host matches its rule when it is the rule's host or a subdomain of it (at a dot; an
// address in numbers only as itself); the media services match only below their player and embed
// paths; "about:blank" matches only itself. Archives come only from the maker's hosts: its web host
// and the download server.
class NewsLinkRules
{
public:
    // The settings that name the maker's news page and its web host.
    static inline const juce::String newsPageKey { "newsPageAddress" };
    static inline const juce::String webHostKey { "newsWebHost" };
    static inline const juce::String defaultNewsPage { "https://www.vorn-audio.example/news/" };
    static inline const juce::String defaultWebHost { "vorn-audio.example" };
    static inline const juce::String soundCloudHost { "soundcloud.com" };
    static inline const juce::String youTubeHost { "youtube.com" };

    explicit NewsLinkRules (juce::String makerHost, juce::String downloadHost = {});
    // The web host and the download server's host of the settings (or the defaults).
    static NewsLinkRules fromSettings();
    // The news page of the settings (or the default).
    static juce::String newsPageFromSettings();

    struct Address
    {
        juce::String scheme; // lower case
        juce::String host;   // lower case, without user or port
        juce::String port;   // its digits; empty for the scheme's own
        juce::String path;   // from the first "/" on, backslashes as "/", without query and fragment; may be empty
        juce::String query;  // after the "?", without the fragment; may be empty
    };
    // Nothing (an empty scheme) for an address that is not http or https, or whose host is not plain
    // letters, digits, "-", "_" and dots (or an IPv6 address in brackets), or whose port is not digits.
    static Address parse (const juce::String& address);
    static bool hostMatches (const juce::String& host, const juce::String& ruleHost);

    // Its path ends in ".zip", in lower case: a patch archive to download.
    static bool isArchive (const juce::String& address);
    // The archive's file name without ".zip", its escapes decoded, made a safe name.
    static juce::String groupNameOf (const juce::String& address);

    // The address to fetch an archive link from: only an archive on one of the maker's hosts, rebuilt
    // from the parts that were checked (without user or fragment), so the request goes to the host
    // that was judged. Empty for any other address.
    juce::String archiveToFetch (const juce::String& address) const;

    bool mayLoad (const juce::String& address) const;

    enum class NewWindow
    {
        loadHere,
        openInSystemBrowser,
        ignore
    };
    NewWindow forNewWindow (const juce::String& address) const;

    const juce::String& getMakerHost() const noexcept { return makerHost; }

private:
    static bool underPath (const juce::String& path, const juce::String& prefix);

    juce::String makerHost;
    juce::String downloadHost; // may be empty
};
