#pragma once

#include "library/NewsArchiveDownloads.h"
#include "library/NewsLinkRules.h"
#include "ui/SystemOpener.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <vector>

#include <sys/types.h>

class PatchPoolComponent;
class ServerConnection;

// What the News page's web view does with an address: the link rules decide what loads; a link to
// a patch archive is not loaded but, when it is on one of the maker's hosts, downloaded in the
// background and imported into the Patch Pool as a group named after the archive. The decisions live
// here, apart from the web view, so that they can run without one.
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

    // Readies the view to be destroyed. The toolkit's web view hangs when it is destroyed while a
    // message of its helper process is on its way to the message thread, and its helper tells of
    // every load. So the view is hidden, loads nothing but the empty page from now on (nor opens
    // windows or downloads) and goes to it; onEmpty runs on the message thread once that page has
    // loaded, when the helper has nothing more to tell. It runs inside the toolkit's handling of the
    // helper's message: the view may be destroyed only after it returns (post that).
    void empty (std::function<void()> onEmpty);
    bool isEmptying() const noexcept { return emptying; }

    static constexpr const char* emptyPage = "about:blank";

    // The toolkit's helper processes of web views: the children of this process that run this
    // program (the application's other children run other programs).
    static std::vector<pid_t> helperProcesses();

private:
    NewsLinkHandler handler;
    juce::String loadedAddress;
    bool emptying = false;
    bool emptyPageAsked = false; // the helper asked to load the empty page since empty() began
    std::function<void()> whenEmpty;
};
