/*
 * Lays out the News page, a web view beside the news navigation with a drag bar between them, and
 * steers the view's life from first showing to closing. News trees and device changes arrive
 * through listener calls and are handled in posted updates; a change to the connected state after
 * a tree was shown opens the page named for that model. The view is made only once the page is
 * showing. Closing loads the empty page and then destroys the view, or gives it up when the wait
 * runs out.
 */
#include "library/NewsPageComponent.h"

#include "device/TN.h"
#include "library/NewsBrowserComponent.h"
#include "library/WebViewHelperWatch.h"
#include "link/DebugLog.h"
#include "online/ServerConnection.h"

#include <csignal>
#include <utility>

namespace
{
    const juce::Identifier modelIdProperty { "modelid" }, defaultUrlProperty { "defaultUrl" };
    const juce::Colour pageBackground (26, 30, 36);
}

NewsPageComponent::NewsPageComponent (TN& deviceModel, ServerConnection& connection, PatchPoolComponent* pool)
    : NewsPageComponent (deviceModel, connection, pool, true, {})
{
}

NewsPageComponent::NewsPageComponent (TN& deviceModel, ServerConnection& connection, OpenAddress openAddress)
    : NewsPageComponent (deviceModel, connection, nullptr, false, std::move (openAddress))
{
}

NewsPageComponent::NewsPageComponent (TN& deviceModel, ServerConnection& connection, PatchPoolComponent* pool, bool webView,
                                      OpenAddress openAddress)
    : model (deviceModel),
      server (connection),
      patchPool (pool),
      withWebView (webView),
      addressSink (std::move (openAddress)),
      nav ([this] (const juce::String& address) { this->openAddress (address); }),
      newsUpdate ([this] { showArrivedNews(); }),
      stateUpdate ([this] {
          if (model.getState() == DeviceState::Connected && newsPending)
              showNewsForDevice();
      }),
      webViewUpdate ([this] { makeWebViewWhenShown(); }),
      emptiedUpdate ([this] { destroyEmptiedWebView(); }),
      closedUpdate ([this] { finishClose(); })
{
    // Negative sizes are shares of the width, positive ones pixels: the web view takes 50 to 90
    // percent, by preference 75, the bar 4 pixels and the navigation 240 to 320.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 240, 320, 256);
    resizer = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);

    addAndMakeVisible (nav);
    addAndMakeVisible (*resizer);

    server.addListener (this);
    model.addListener (this);
}

NewsPageComponent::~NewsPageComponent()
{
    // The listeners go first, so that their calls cannot post an update after its cancel.
    model.removeListener (this);
    server.removeListener (this);
    newsUpdate.cancel();
    stateUpdate.cancel();
    webViewUpdate.cancel();
    stopTimer();
    emptiedUpdate.cancel();
    closedUpdate.cancel();
}

void NewsPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
    // A page shown with its window (no visibility change of its own) makes its web view after this.
    if (withWebView && browser == nullptr && ! webViewClosed)
        webViewUpdate.post();
}

void NewsPageComponent::visibilityChanged()
{
    makeWebViewWhenShown();
}

void NewsPageComponent::parentHierarchyChanged()
{
    makeWebViewWhenShown();
}

void NewsPageComponent::makeWebViewWhenShown()
{
    // Visibility, parent and paint events all lead here, so a call with the view already made must
    // do nothing.
    if (! withWebView || webViewClosed || browser != nullptr || ! isShowing())
        return;
    {
        WebViewHelperWatch watch (helperStartWait);
        browser = std::make_unique<NewsBrowserComponent> (server, patchPool);
        if (watch.finish())
            debugLog ("WARNING: the web view's helper process did not start within %d ms: the News page shows no page\n",
                      helperStartWait);
    }
    addAndMakeVisible (*browser);
    // The view's constructor has already gone to the news page; an address chosen before the view
    // existed replaces it.
    if (addressBeforeWebView.isNotEmpty())
        browser->open (addressBeforeWebView);
    resized();
}

void NewsPageComponent::resized()
{
    juce::Component placeholder; // stands for the web view when the page has none
    // The order must match the layout's item numbers 0, 1 and 2.
    juce::Component* parts[] = { browser != nullptr ? static_cast<juce::Component*> (browser.get()) : &placeholder,
                                 resizer.get(), &nav };
    layout.layOutComponents (parts, 3, 0, 0, getWidth(), getHeight(), false, true);
}

void NewsPageComponent::newsInfoReceived (juce::ValueTree tree)
{
    {
        // Held only for the handover. A second tree that arrives before the update runs replaces
        // the first, so just the latest is shown.
        const std::scoped_lock lock (arrivedMutex);
        arrivedTree = std::move (tree);
    }
    newsUpdate.post();
}

void NewsPageComponent::deviceStateChanged()
{
    stateUpdate.post();
}

void NewsPageComponent::showArrivedNews()
{
    {
        const std::scoped_lock lock (arrivedMutex);
        if (! arrivedTree.isValid())
            return;
        newsTree = std::exchange (arrivedTree, {});
    }
    nav.setNewsTree (newsTree);
    newsPending = true;
}

void NewsPageComponent::showNewsForDevice()
{
    const auto deviceId = static_cast<juce::int64> (model.deviceId.load());
    for (const auto& modelNode : newsTree)
    {
        if (! modelNode.hasProperty (modelIdProperty))
            continue;
        // An id with its top bit set may be stored as a negative 32-bit number: -2 is also
        // compared as 4294967294.
        if (static_cast<juce::int64> (modelNode[modelIdProperty]) == deviceId
            || static_cast<juce::int64> (static_cast<uint32_t> (static_cast<int> (modelNode[modelIdProperty]))) == deviceId)
        {
            const auto address = modelNode[defaultUrlProperty].toString();
            if (address.isNotEmpty())
                openAddress (address);
            return;
        }
    }
}

void NewsPageComponent::openAddress (const juce::String& address)
{
    // Without a sink or a view the address is kept for makeWebViewWhenShown; a later one
    // overwrites it.
    if (addressSink)
        addressSink (address);
    else if (browser != nullptr)
        browser->open (address);
    else
        addressBeforeWebView = address;
}

void NewsPageComponent::closeWebView (std::function<void()> onClosed, int waitMs)
{
    whenClosed = std::move (onClosed);
    // Stops later paint and visibility events from making a new view.
    webViewClosed = true;
    webViewUpdate.cancel();

    // Without its helper's window the toolkit runs no thread for the helper's messages.
    if (browser == nullptr || browser->getNumChildComponents() == 0)
    {
        browser.reset();
        resized();
        // Posted, so that onClosed does not run inside the caller's own call.
        closedUpdate.post();
        return;
    }
    if (browser->isEmptying())
        return; // an earlier request's wait goes on

    // The empty page's report or the timer ends the wait, whichever comes first. The report only
    // posts, as the view is still in use while it calls.
    browser->empty ([this] { emptiedUpdate.post(); });
    startTimer (waitMs);
}

void NewsPageComponent::timerCallback()
{
    stopTimer();
    abandonWebView();
}

void NewsPageComponent::destroyEmptiedWebView()
{
    stopTimer();
    browser.reset();
    resized();
    finishClose();
}

void NewsPageComponent::abandonWebView()
{
    // With the emptied update already posted, the view is about to be destroyed in the normal way,
    // so it is not given up.
    if (browser == nullptr || emptiedUpdate.isPosted())
        return;
    // Destroying it could wait for its helper without end. The helper goes (left alone, it would
    // outlive this process); the view stays, hidden, until the process ends.
    browser->empty (nullptr); // tells this page nothing more
    removeChildComponent (browser.get());
    for (const auto pid : NewsBrowserComponent::helperProcesses())
        ::kill (pid, SIGKILL);
    // release() and not reset(): the destructor, which could hang, must not run.
    [[maybe_unused]] auto* kept = browser.release();
    webViewLeftBehind = true;
    resized();
    finishClose();
}

void NewsPageComponent::finishClose()
{
    // Cleared before the call, so a callback runs once at most and may itself ask for another
    // close.
    if (auto onClosed = std::exchange (whenClosed, nullptr))
        onClosed();
}

void NewsPageComponent::flushPosted()
{
    // News first: the state update opens a page only after showArrivedNews has set newsPending.
    newsUpdate.flush();
    stateUpdate.flush();
}
