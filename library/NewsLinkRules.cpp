/*
 * Reads web addresses by taking them apart and decides from the parts what may load in place, what
 * goes to the system browser and what is dropped. The decisions rest on parse: an address it
 * refuses comes back with an empty scheme, and the callers treat that as a refusal. What it
 * accepts has a lower-case host, so hostMatches and underPath can compare exactly. The maker's
 * host is fixed at construction, from the user settings or the default.
 */
#include "library/NewsLinkRules.h"

#include "link/AppSettings.h"
#include "online/SafeFileName.h"

// Lower case matters here: parse lowers the host of an address, and hostMatches compares with
// case.
NewsLinkRules::NewsLinkRules (juce::String host) : makerHost (host.trim().toLowerCase())
{
}

NewsLinkRules NewsLinkRules::fromSettings()
{
    auto* settings = getAppSettings()->getUserSettings();
    const auto host = settings != nullptr ? settings->getValue (webHostKey, defaultWebHost) : defaultWebHost;
    // A stored but empty host also falls back to the default, since hostMatches refuses an empty
    // rule host and the maker's own pages would then match nothing.
    return NewsLinkRules (host.isNotEmpty() ? host : defaultWebHost);
}

juce::String NewsLinkRules::newsPageFromSettings()
{
    auto* settings = getAppSettings()->getUserSettings();
    const auto page = settings != nullptr ? settings->getValue (newsPageKey, defaultNewsPage) : defaultNewsPage;
    // parse serves here as a check alone: a stored page without http or https, or without a host,
    // gives way to the default, while a good one is returned exactly as stored.
    const auto scheme = parse (page).scheme;
    return scheme.isNotEmpty() ? page : defaultNewsPage;
}

NewsLinkRules::Address NewsLinkRules::parse (const juce::String& address)
{
    const auto separator = address.indexOf ("://");
    // -1 means no separator, 0 means nothing stands before it; neither gives a scheme.
    if (separator <= 0)
        return {};
    const auto scheme = address.substring (0, separator).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return {};

    const auto rest = address.substring (separator + 3);
    auto authorityEnd = rest.indexOfAnyOf ("/?#");
    if (authorityEnd < 0)
        authorityEnd = rest.length();
    auto host = rest.substring (0, authorityEnd);
    host = host.fromLastOccurrenceOf ("@", false, false);
    // A bracketed IPv6 host has colons of its own, so it is cut after "]" and not at the first
    // colon.
    if (host.startsWithChar ('['))
        host = host.upToFirstOccurrenceOf ("]", true, false);
    else
        host = host.upToFirstOccurrenceOf (":", false, false);
    host = host.toLowerCase();
    // A final dot names the same host, and hostMatches would miss it.
    if (host.endsWithChar ('.'))
        host = host.dropLastCharacters (1);
    // Browsers take a backslash in a web address as a slash, so a host with one would be read
    // differently there; such hosts are refused.
    if (host.isEmpty() || host.containsAnyOf ("\\ \t\r\n%"))
        return {};

    auto path = rest.substring (authorityEnd);
    path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    if (! path.startsWithChar ('/'))
        path = {};
    return { scheme, host, path };
}

bool NewsLinkRules::hostMatches (const juce::String& host, const juce::String& ruleHost)
{
    if (host.isEmpty() || ruleHost.isEmpty())
        return false;
    return host == ruleHost || host.endsWith ("." + ruleHost);
}

bool NewsLinkRules::underPath (const juce::String& path, const juce::String& prefix)
{
    // "/embed" and "/embed/x" are under "/embed"; "/embedded" is not.
    return path == prefix || path.startsWith (prefix + "/");
}

bool NewsLinkRules::isArchive (const juce::String& address)
{
    return address.endsWith (".zip");
}

juce::String NewsLinkRules::groupNameOf (const juce::String& address)
{
    // The query goes first, because a slash inside it would mislead the search for the file name.
    // "a/My%20Set.zip?v=1" gives "My%20Set.zip", then "My%20Set", then "My Set".
    const auto withoutQuery = address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto file = withoutQuery.fromLastOccurrenceOf ("/", false, false);
    const auto stem = file.upToLastOccurrenceOf (".zip", false, false);
    // Escapes are decoded after the split at slashes, so an escaped slash stays in the name and
    // reaches makeSafeFileName.
    const auto decoded = juce::URL::removeEscapeChars (stem);
    const auto safe = makeSafeFileName (decoded.toStdString(), "Patches");
    return juce::String::fromUTF8 (safe.data(), static_cast<int> (safe.size()));
}

bool NewsLinkRules::mayLoad (const juce::String& address) const
{
    // This has no "://", so parse would refuse it.
    if (address == "about:blank")
        return true;
    const auto parsed = parse (address);
    if (parsed.scheme.isEmpty())
        return false;
    return hostMatches (parsed.host, makerHost)
        || (hostMatches (parsed.host, soundCloudHost) && underPath (parsed.path, "/player"))
        || (hostMatches (parsed.host, youTubeHost) && underPath (parsed.path, "/embed"));
}

NewsLinkRules::NewWindow NewsLinkRules::forNewWindow (const juce::String& address) const
{
    const auto parsed = parse (address);
    // "about:blank" ends here too, although mayLoad accepts it.
    if (parsed.scheme.isEmpty())
        return NewWindow::ignore;
    if (hostMatches (parsed.host, makerHost))
        return NewWindow::loadHere;
    // Unlike in mayLoad, the path plays no part: a SoundCloud address outside the player also goes
    // to the system browser, and a YouTube address is ignored.
    if (hostMatches (parsed.host, soundCloudHost))
        return NewWindow::openInSystemBrowser;
    return NewWindow::ignore;
}
