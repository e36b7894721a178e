#pragma once

#include "library/NewsArchiveDownloads.h"
#include "library/NewsLinkRules.h"
#include "ui/SystemOpener.h"

#include <juce_gui_extra/juce_gui_extra.h>

class PatchPoolComponent;
class ServerConnection;

// What the News page's web view does with an address: the link rules decide what loads; a link to
// a patch archive is not loaded but downloaded in the background and imported into the Patch Pool as
// a group named after the archive. The decisions live here, apart from the web view, so that they
// can run without one.
class NewsLinkHandler
{
public:
    NewsLinkHandler (ServerConnection& server, PatchPoolComponent* patchPool, NewsLinkRules rules, juce::File temporaryFolder);

    // Whether the view may load the address; an archive starts its download and is refused.
    bool pageAboutToLoad (const juce::String& address);
    // What a request for a new window does: load here (the function is called), open in the system's
    // browser, or nothing.
    void newWindowAttemptingToLoad (const juce::String& address, const std::function<void (const juce::String&)>& loadHere);

    NewsArchiveDownloads& getDownloads() { return downloads; }
    const NewsLinkRules& getRules() const { return rules; }

    // The texts of the notices it opens.
    static juce::String addingText() { return juce::translate ("Adding Patches to the Patch Pool..."); }
    static juce::String failedText() { return juce::translate ("The patches could not be downloaded."); }

private:
    void showNotice (const juce::String& text);

    PatchPoolComponent* const patchPool;
    const NewsLinkRules rules;
    SystemOpener opener;
    NewsArchiveDownloads downloads;
};

// The web view of the News page, showing the maker's news page first.
class NewsBrowserComponent : public juce::WebBrowserComponent
{
public:
    NewsBrowserComponent (ServerConnection& server, PatchPoolComponent* patchPool);

    // Goes to the address. The toolkit hands it to the web view's helper process through a pipe;
    // when the helper did not start or has ended, the address is dropped (the write to the closed
    // pipe would otherwise end this process with SIGPIPE).
    void open (const juce::String& address);

    bool pageAboutToLoad (const juce::String& newURL) override;
    void newWindowAttemptingToLoad (const juce::String& newURL) override;
    void pageFinishedLoading (const juce::String& url) override;
    // The view stays where it is. The toolkit's error page is a "data:" address that the link rules
    // refuse, and going to it would end the load that replaced the failed one (a load that is
    // superseded reports itself as failed).
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;

    NewsLinkHandler& getHandler() { return handler; }
    // The address of the page that finished loading last; empty before the first (tests).
    const juce::String& getLoadedAddress() const noexcept { return loadedAddress; }

private:
    NewsLinkHandler handler;
    juce::String loadedAddress;
};
