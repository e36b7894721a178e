#pragma once

#include <juce_core/juce_core.h>

// Which addresses the News page's web view may show, and what a new-window request does. Addresses
// are parsed, never searched for a host name: only http and https count; a host matches its rule
// when it is the rule's host or a subdomain of it (at a dot); the media services match only below
// their player and embed paths; "about:blank" matches only itself.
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

    explicit NewsLinkRules (juce::String makerHost);
    // The web host of the settings (or the default).
    static NewsLinkRules fromSettings();
    // The news page of the settings (or the default).
    static juce::String newsPageFromSettings();

    struct Address
    {
        juce::String scheme; // lower case
        juce::String host;   // lower case, without user or port
        juce::String path;   // from the first "/" on, without query and fragment; may be empty
    };
    // Nothing (an empty scheme) for an address that is not http or https or has no host.
    static Address parse (const juce::String& address);
    static bool hostMatches (const juce::String& host, const juce::String& ruleHost);

    // The last four characters are ".zip", in lower case: a patch archive to download.
    static bool isArchive (const juce::String& address);
    // The archive's file name without ".zip", its escapes decoded, made a safe name.
    static juce::String groupNameOf (const juce::String& address);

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
};
