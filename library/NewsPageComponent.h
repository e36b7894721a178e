#pragma once

#include "device/TonvaraDeviceDelegate.h"
#include "library/NewsNavComponent.h"
#include "online/ConnectionListener.h"
#include "ui/PostedUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>

class NewsBrowserComponent;
class PatchPoolComponent;
class ServerConnection;
class TN;

// The News page: the maker's news in the web view on the left and the navigation panel of the news
// tree on the right, split by a bar. When a pedal connects, the page opens that model's default
// news page. The notifications of the server and the device model are posted to the message thread.
class NewsPageComponent : public juce::Component, public ConnectionListener, public TonvaraDeviceDelegate, private juce::Timer
{
public:
    // Where the page's addresses go: the web view in the application, a recorder in tests.
    using OpenAddress = std::function<void (const juce::String&)>;

    NewsPageComponent (TN& model, ServerConnection& server, PatchPoolComponent* patchPool);
    // Without a web view: every address the page opens goes to openAddress.
    NewsPageComponent (TN& model, ServerConnection& server, OpenAddress openAddress);
    ~NewsPageComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The web view is made when the page is first shown. Its helper process gets helperStartWaitMs to
    // start; one that has not started by then is ended and the page goes without the view's content.
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void newsInfoReceived (juce::ValueTree tree) override;
    void deviceStateChanged() override;
    // Opens the connected model's default page, when the news has one.
    void showNewsForDevice();

    NewsNavComponent& getNav() noexcept { return nav; }
    NewsBrowserComponent* getBrowser() noexcept { return browser.get(); }
    bool isNewsPending() const noexcept { return newsPending; }
    // Runs the posted notifications now (tests).
    void flushPosted();

    // Before the application quits, while the message loop still runs: the web view goes, and the
    // page makes none after. Its helper is first left with nothing to tell (see
    // NewsBrowserComponent::empty), then it is destroyed in a message of its own; onClosed is posted
    // after. When the helper has not emptied its view within waitMs, the web view cannot go safely:
    // it is hidden and kept to the end of the process, and its helper process is ended.
    void closeWebView (std::function<void()> onClosed, int waitMs = closeWaitMs);
    bool isWebViewClosed() const noexcept { return webViewClosed; }
    // Whether the web view was left to the end of the process because its helper did not answer.
    bool isWebViewLeftBehind() const noexcept { return webViewLeftBehind; }
    static constexpr int closeWaitMs = 5000;
    static constexpr int helperStartWaitMs = 15000;
    void setHelperStartWait (int waitMs) noexcept { helperStartWait = waitMs; }

private:
    NewsPageComponent (TN& model, ServerConnection& server, PatchPoolComponent* patchPool, bool withWebView, OpenAddress openAddress);
    void showArrivedNews();
    void makeWebViewWhenShown();
    void openAddress (const juce::String& address);
    void destroyEmptiedWebView();
    void abandonWebView();
    void timerCallback() override; // the wait for the web view to empty has passed
    void finishClose();

    TN& model;
    ServerConnection& server;
    PatchPoolComponent* const patchPool;
    const bool withWebView;
    std::unique_ptr<NewsBrowserComponent> browser;
    juce::String addressBeforeWebView; // opened when the web view is made
    const OpenAddress addressSink;
    NewsNavComponent nav;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizer;
    bool newsPending = false;
    bool webViewClosed = false;
    bool webViewLeftBehind = false;
    int helperStartWait = helperStartWaitMs;
    std::function<void()> whenClosed;
    juce::ValueTree newsTree;

    std::mutex arrivedMutex;
    juce::ValueTree arrivedTree; // guarded by arrivedMutex
    PostedUpdate newsUpdate;
    PostedUpdate stateUpdate;
    PostedUpdate webViewUpdate;
    PostedUpdate emptiedUpdate;
    PostedUpdate closedUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsPageComponent)
};
