/*
 * Runs the News page's web view and decides what becomes of the addresses it asks for. The view
 * passes page loads and window requests to its link handler, which asks the rules and then lets
 * the load go on, starts an archive download, opens the system's browser or refuses. Once emptying
 * begins the handler is bypassed: only the empty page may load, and its finish runs the waiting
 * callback. Navigation goes through open(), which shields the pipe write from SIGPIPE. The helper
 * processes are found by reading /proc.
 */
#include "library/NewsBrowserComponent.h"

#include "library/PatchPoolComponent.h"
#include "link/DebugLog.h"
#include "online/ServerConnection.h"
#include "ui/AppUtils.h"
#include "ui/TNDialogComponent.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace
{
    juce::File temporaryFolderFor (PatchPoolComponent* pool)
    {
        return pool != nullptr ? pool->getTempFolder() : AppUtils::GetUserDataFolder().getChildFile ("Temp");
    }

    // While it exists, a write of this thread to a pipe without a reader fails with EPIPE instead of
    // raising SIGPIPE: the signal is blocked, and one that the writes raised is taken off again.
    class BrokenPipesFailQuietly
    {
    public:
        BrokenPipesFailQuietly()
        {
            sigemptyset (&pipeSignal);
            sigaddset (&pipeSignal, SIGPIPE);
            pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
        }

        ~BrokenPipesFailQuietly()
        {
            sigset_t pending;
            sigemptyset (&pending);
            // If SIGPIPE was blocked before, a pending one may be the caller's and stays.
            // Otherwise it is taken off before the mask is restored: restoring first would deliver
            // it and, by default, end the process.
            if (sigismember (&previous, SIGPIPE) == 0 && sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1)
            {
                // A zero timeout makes sigtimedwait poll instead of wait; EINTR only means that
                // another signal broke in, so it tries again.
                const timespec noWait {};
                while (sigtimedwait (&pipeSignal, nullptr, &noWait) == -1 && errno == EINTR) {}
            }
            pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        }

        BrokenPipesFailQuietly (const BrokenPipesFailQuietly&) = delete;
        BrokenPipesFailQuietly& operator= (const BrokenPipesFailQuietly&) = delete;

    private:
        sigset_t pipeSignal {}, previous {};
    };
}

// The download lambda holds the server by reference, so the server must outlive this handler.
NewsLinkHandler::NewsLinkHandler (ServerConnection& server, PatchPoolComponent* pool, NewsLinkRules linkRules, juce::File temporaryFolder)
    : patchPool (pool),
      rules (std::move (linkRules)),
      downloads ([&server] (const std::string& url, const std::string& folder) { return server.downloadAndUnzip (url, folder); },
                 std::move (temporaryFolder))
{
}

bool NewsLinkHandler::pageAboutToLoad (const juce::String& address)
{
    // Archives are judged first, since a ".zip" on the maker's web host would pass mayLoad and be
    // loaded as a page.
    if (! NewsLinkRules::isArchive (address))
        return rules.mayLoad (address);

    // An archive is never shown, and fetched only from the maker's hosts.
    const auto source = rules.archiveToFetch (address);
    if (source.isEmpty())
    {
        debugLog ("Refusing an archive from outside the maker's hosts: %s\n", address.toRawUTF8());
        return false;
    }

    showNotice (addingText());
    // The pool may be deleted while the download runs; the SafePointer then turns null and nothing
    // is imported.
    juce::Component::SafePointer<PatchPoolComponent> pool (patchPool);
    downloads.start (source, NewsLinkRules::groupNameOf (address),
                     [pool] (const juce::StringArray& paths, const juce::String& groupName)
                     {
                         if (pool != nullptr && ! paths.isEmpty())
                             pool->importFiles (paths, groupName, false);
                     },
                     [this] (const juce::String&) { showNotice (failedText()); });
    return false;
}

void NewsLinkHandler::newWindowAttemptingToLoad (const juce::String& address, const std::function<void (const juce::String&)>& loadHere)
{
    switch (rules.forNewWindow (address))
    {
        case NewsLinkRules::NewWindow::loadHere:            loadHere (address); break;
        case NewsLinkRules::NewWindow::openInSystemBrowser: opener.open (address); break;
        case NewsLinkRules::NewWindow::ignore:              break;
    }
}

void NewsLinkHandler::showNotice (const juce::String& text)
{
    TNDialogComponent::launch (std::make_unique<TNDialogComponent> (text, true, false), juce::translate ("VORN Tonvara"), 352, 124);
}

NewsBrowserComponent::NewsBrowserComponent (ServerConnection& server, PatchPoolComponent* patchPool)
    : juce::WebBrowserComponent (juce::WebBrowserComponent::Options {}),
      handler (server, patchPool, NewsLinkRules::fromSettings(), temporaryFolderFor (patchPool))
{
    open (NewsLinkRules::newsPageFromSettings());
}

void NewsBrowserComponent::open (const juce::String& address)
{
    const BrokenPipesFailQuietly quietly;
    goToURL (address);
}

bool NewsBrowserComponent::pageAboutToLoad (const juce::String& newURL)
{
    if (emptying)
    {
        const bool isEmptyPage = newURL == emptyPage;
        // Stays set once asked, so a finish report for the empty page from a load before empty()
        // does not count as the end of emptying.
        emptyPageAsked = emptyPageAsked || isEmptyPage;
        return isEmptyPage;
    }
    return handler.pageAboutToLoad (newURL);
}

void NewsBrowserComponent::newWindowAttemptingToLoad (const juce::String& newURL)
{
    if (emptying)
        return;
    handler.newWindowAttemptingToLoad (newURL, [this] (const juce::String& address) { open (address); });
}

void NewsBrowserComponent::pageFinishedLoading (const juce::String& url)
{
    loadedAddress = url;
    // The empty page's load ends with this message; the helper sends nothing after it.
    if (emptying && emptyPageAsked && url == emptyPage && whenEmpty != nullptr)
        std::exchange (whenEmpty, nullptr)();
}

void NewsBrowserComponent::empty (std::function<void()> onEmpty)
{
    // A later call only swaps the callback; nullptr drops it.
    whenEmpty = std::move (onEmpty);
    if (emptying)
        return; // the empty page is on its way
    // Must be set before open(): from here on pageAboutToLoad lets nothing but the empty page
    // through.
    emptying = true;
    setVisible (false);
    open (emptyPage);
}

bool NewsBrowserComponent::pageLoadHadNetworkError (const juce::String&)
{
    return false;
}

std::vector<pid_t> NewsBrowserComponent::helperProcesses()
{
    namespace fs = std::filesystem;
    std::vector<pid_t> found;
    std::error_code error;
    const auto self = fs::read_symlink ("/proc/self/exe", error);
    if (error)
        return found;
    for (const auto& entry : fs::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        // Process folders have all-digit names; the test also keeps std::stoi below from throwing
        // on names such as "self".
        if (name.empty() || ! std::all_of (name.begin(), name.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            continue;
        const auto status = juce::File (juce::String (entry.path().string()) + "/status").loadFileAsString();
        // A line "PPid: 1200" gives "1200". A process that has ended meanwhile leaves an empty
        // status, read as parent 0, which never equals getpid().
        const auto parent = status.fromFirstOccurrenceOf ("PPid:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        std::error_code linkError;
        if (parent.getIntValue() == ::getpid() && fs::read_symlink (entry.path() / "exe", linkError) == self && ! linkError)
            found.push_back (static_cast<pid_t> (std::stoi (name)));
    }
    return found;
}
