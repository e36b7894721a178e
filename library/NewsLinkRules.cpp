/*
 * Splits an address into checked parts and judges it by those parts, not by its raw text. parse()
 * does the splitting and gives an empty scheme and host for what it refuses, so the host and path
 * tests built on it then fail by themselves. Loading, fetching and new windows each apply their
 * own choice of hosts to the result. The maker's hosts come from the constructor or, through
 * fromSettings(), from the settings.
 */
#include "library/NewsLinkRules.h"

#include "link/AppSettings.h"
#include "online/SafeFileName.h"

namespace
{
    juce::String normalisedHost (const juce::String& host)
    {
        // Gives rule hosts the lower case that parse() gives address hosts, as hostMatches
        // compares them exactly.
        return host.trim().toLowerCase();
    }
}

NewsLinkRules::NewsLinkRules (juce::String host, juce::String serverHost)
    : makerHost (normalisedHost (host)), downloadHost (normalisedHost (serverHost))
{
}

NewsLinkRules NewsLinkRules::fromSettings()
{
    auto* settings = getAppSettings()->getUserSettings();
    const auto host = settings != nullptr ? settings->getValue (webHostKey, defaultWebHost) : defaultWebHost;
    // A server address that parse() refuses leaves the download host empty, which matches nothing.
    const auto serverHost = parse (juce::String::fromUTF8 (getServerAddress().c_str())).host;
    return NewsLinkRules (host.isNotEmpty() ? host : defaultWebHost, serverHost);
}

juce::String NewsLinkRules::newsPageFromSettings()
{
    auto* settings = getAppSettings()->getUserSettings();
    const auto page = settings != nullptr ? settings->getValue (newsPageKey, defaultNewsPage) : defaultNewsPage;
    const auto scheme = parse (page).scheme;
    return scheme.isNotEmpty() ? page : defaultNewsPage;
}

NewsLinkRules::Address NewsLinkRules::parse (const juce::String& address)
{
    const auto separator = address.indexOf ("://");
    if (separator <= 0)
        return {};
    const auto scheme = address.substring (0, separator).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return {};

    // As the web view reads these schemes: a backslash is a "/" up to the query, so it also ends the
    // host ("http://a\@b/" is a's).
    const auto rest = address.substring (separator + 3);
    auto authorityEnd = rest.indexOfAnyOf ("/\\?#");
    if (authorityEnd < 0)
        authorityEnd = rest.length();
    // The last "@" ends the user part, so "a@b:81" names host b.
    const auto hostAndPort = rest.substring (0, authorityEnd).fromLastOccurrenceOf ("@", false, false);

    juce::String host, port;
    if (hostAndPort.startsWithChar ('['))
    {
        const auto close = hostAndPort.indexOfChar (']');
        const auto afterHost = hostAndPort.substring (close + 1);
        // close < 2 catches both a missing bracket (-1) and an empty pair (1). From "[::1]:81"
        // come the host "[::1]" and the port "81".
        if (close < 2 || ! hostAndPort.substring (1, close).containsOnly ("0123456789abcdefABCDEF:.")
            || (afterHost.isNotEmpty() && ! afterHost.startsWithChar (':')))
            return {};
        host = hostAndPort.substring (0, close + 1);
        port = afterHost.substring (1);
    }
    else
    {
        host = hostAndPort.upToFirstOccurrenceOf (":", false, false);
        port = hostAndPort.fromFirstOccurrenceOf (":", false, false);
        if (! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."))
            return {};
    }
    // The length is tested before the value, so getIntValue sees five digits at most and cannot
    // overflow. An empty port passes.
    if (! port.containsOnly ("0123456789") || port.length() > 5 || port.getIntValue() > 65535)
        return {};
    host = host.toLowerCase();
    // A final dot names the same host: "a.org." must match the rule "a.org".
    if (host.endsWithChar ('.'))
        host = host.dropLastCharacters (1);
    if (host.isEmpty())
        return {};

    const auto afterAuthority = rest.substring (authorityEnd);
    // Whichever of "?" and "#" comes first ends the path; behind a "#", a "?" belongs to the
    // fragment and gives no query. "/a\b.zip?x=1#y" gives the path "/a/b.zip" and the query "x=1".
    const auto pathEnd = afterAuthority.indexOfAnyOf ("?#");
    const auto path = afterAuthority.substring (0, pathEnd < 0 ? afterAuthority.length() : pathEnd).replaceCharacter ('\\', '/');
    const auto query = pathEnd >= 0 && afterAuthority[pathEnd] == '?'
                         ? afterAuthority.substring (pathEnd + 1).upToFirstOccurrenceOf ("#", false, false)
                         : juce::String();
    return { scheme, host, port, path, query };
}

bool NewsLinkRules::hostMatches (const juce::String& host, const juce::String& ruleHost)
{
    // Without this an empty rule host would equal the empty host of a refused address.
    if (host.isEmpty() || ruleHost.isEmpty())
        return false;
    if (host == ruleHost)
        return true;
    // An address in numbers has no subdomains: "x.127.0.0.1" is no address of 127.0.0.1.
    const bool numeric = ruleHost.startsWithChar ('[') || ruleHost.fromLastOccurrenceOf (".", false, false).containsOnly ("0123456789");
    return ! numeric && host.endsWith ("." + ruleHost);
}

bool NewsLinkRules::underPath (const juce::String& path, const juce::String& prefix)
{
    // The added "/" keeps "/players" from counting as under "/player".
    return path == prefix || path.startsWith (prefix + "/");
}

bool NewsLinkRules::isArchive (const juce::String& address)
{
    return parse (address).path.endsWith (".zip");
}

juce::String NewsLinkRules::groupNameOf (const juce::String& address)
{
    const auto file = parse (address).path.fromLastOccurrenceOf ("/", false, false);
    const auto stem = file.upToLastOccurrenceOf (".zip", false, false);
    // Decoded before it is made safe, so an escaped "/" reaches makeSafeFileName as the character
    // itself. For "Deep%20Bass.zip" that function gets "Deep Bass".
    const auto decoded = juce::URL::removeEscapeChars (stem);
    const auto safe = makeSafeFileName (decoded.toStdString(), "Patches");
    return juce::String::fromUTF8 (safe.data(), static_cast<int> (safe.size()));
}

juce::String NewsLinkRules::archiveToFetch (const juce::String& address) const
{
    const auto parsed = parse (address);
    if (! parsed.path.endsWith (".zip") || ! (hostMatches (parsed.host, makerHost) || hostMatches (parsed.host, downloadHost)))
        return {};
    auto fetch = parsed.scheme + "://" + parsed.host;
    if (parsed.port.isNotEmpty())
        fetch << ":" << parsed.port;
    fetch << parsed.path;
    if (parsed.query.isNotEmpty())
        fetch << "?" << parsed.query;
    return fetch;
}

bool NewsLinkRules::mayLoad (const juce::String& address) const
{
    // parse() refuses this address for want of a "://", so it needs a test of its own.
    if (address == "about:blank")
        return true;
    const auto parsed = parse (address);
    if (parsed.scheme.isEmpty())
        return false;
    // The download host is not among these: archives may come from it, but that alone does not let
    // its pages load.
    return hostMatches (parsed.host, makerHost)
        || (hostMatches (parsed.host, soundCloudHost) && underPath (parsed.path, "/player"))
        || (hostMatches (parsed.host, youTubeHost) && underPath (parsed.path, "/embed"));
}

NewsLinkRules::NewWindow NewsLinkRules::forNewWindow (const juce::String& address) const
{
    const auto parsed = parse (address);
    if (parsed.scheme.isEmpty())
        return NewWindow::ignore;
    if (hostMatches (parsed.host, makerHost))
        return NewWindow::loadHere;
    if (hostMatches (parsed.host, soundCloudHost))
        return NewWindow::openInSystemBrowser;
    return NewWindow::ignore;
}
