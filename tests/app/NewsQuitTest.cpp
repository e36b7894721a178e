// A quit while the News page's web view is busy: the web view goes while the message loop still runs,
// so that destroying the window after the loop has stopped does not wait for a message of the web
// view's helper that can no longer arrive. (Should that wait come back, the test binary's time-out
// ends the test.)
#include "app/AppCommandManager.h"
#include "app/MainContentComponent.h"
#include "app/PageTabs.h"
#include "app/QuitSequence.h"
#include "library/NewsBrowserComponent.h"
#include "library/NewsLinkRules.h"
#include "library/NewsPageComponent.h"
#include "link/AppSettings.h"
#include "ui/AppUndoManager.h"
#include "guisupport/WebViewHelpers.h"
#include "ShellFakes.h"
#include "support/ConnectRig.h"
#include "support/FixtureServer.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
    using namespace web_view_testing;

    // The helper starts a web engine of its own, slowly in a sanitizer build on a loaded machine.
    constexpr int helperWaitMs = 60000;

    const std::string busyPath = "/news/busy.html";

    class NewsQuitTest : public ::testing::Test
    {
    protected:
        NewsQuitTest()
        {
            // A page that loads itself again as soon as it is shown: its helper tells of one load
            // after another, so a message of it is on its way at almost any time.
            server.putText (busyPath.substr (1), "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>busy"
                                                 "<script>setTimeout (function() { location.reload(); }, 0);</script>"
                                                 "</body></html>");
            auto& settings = *getAppSettings()->getUserSettings();
            settings.setValue (NewsLinkRules::newsPageKey, juce::String (server.url (busyPath)));
            settings.setValue (NewsLinkRules::webHostKey, "127.0.0.1");
        }

        ~NewsQuitTest() override
        {
            content.reset();
            releaseCommandManager();
            getUndoManager().clearUndoHistory();
            auto& settings = *getAppSettings()->getUserSettings();
            settings.removeValue (NewsLinkRules::newsPageKey);
            settings.removeValue (NewsLinkRules::webHostKey);
        }

        // The main content in a window of its own with the News page shown, its web view loading the
        // busy page again and again; false when there is no web view on this machine (the reason in
        // `unavailable`).
        bool showBusyNewsPage()
        {
            if (! webEngineInstalled())
            {
                unavailable = "the system's web engine (webkit2gtk 4.0, GTK 3) is not installed";
                return false;
            }
            auto createPage = [this] (ShellPage page) -> std::unique_ptr<juce::Component>
            {
                if (page != ShellPage::news)
                    return nullptr;
                auto news = std::make_unique<NewsPageComponent> (*rig.model, *rig.server, nullptr);
                news->setHelperStartWait (helperWaitMs);
                return news;
            };
            content = std::make_unique<MainContentComponent> (placeholderServices (device, shellServer, createPage));
            content->setSize (1200, 700);
            content->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            content->setVisible (true);
            content->getNavBar().selectTab (PageTabs::newsTab);
            testing_support::runMessageLoopUntil ([this] { return browser() != nullptr; });
            if (browser() == nullptr || browser()->getNumChildComponents() == 0)
            {
                unavailable = "the web view's helper process did not start";
                return false;
            }
            if (! testing_support::runMessageLoopUntil ([this] { return server.requestCount (busyPath) >= 3; }, helperWaitMs))
            {
                unavailable = "the web view's helper started but did not load the page again and again";
                return false;
            }
            return true;
        }

        NewsPageComponent& newsPage() { return dynamic_cast<NewsPageComponent&> (content->getPage (PageTabs::newsTab)); }
        NewsBrowserComponent* browser() { return newsPage().getBrowser(); }

        // What the application's quit does, up to the toolkit's quit (which stops the message loop).
        bool quitAsTheApplication (int closeWaitMs = NewsPageComponent::closeWaitMs)
        {
            QuitSequence::Timing timing;
            timing.disconnectWaitMs = 300;
            timing.pollIntervalMs = 5;
            bool quit = false;
            QuitSequence sequence (device, [&] { closeWebView ([&] { quit = true; }, closeWaitMs); }, timing);
            sequence.request();
            return testing_support::runMessageLoopUntil ([&] { return quit; }, helperWaitMs);
        }

        void closeWebView (std::function<void()> then, int waitMs)
        {
            if (waitMs == NewsPageComponent::closeWaitMs)
                content->closeWebView (std::move (then));
            else
                newsPage().closeWebView (std::move (then), waitMs);
        }

        WebViewHelpersEndAtOnce helpersEndAtOnce;
        testing_support::FixtureServer server;
        testing_support::ConnectRig rig;
        FakeShellDevice device;
        FakeShellServer shellServer;
        std::unique_ptr<MainContentComponent> content;
        juce::String unavailable;
    };
}

TEST_F (NewsQuitTest, AQuitWithTheWebViewLoadingDropsItFirstAndTheWindowThenGoesAtOnce)
{
    ASSERT_TRUE (server.isRunning());
    if (! showBusyNewsPage())
        GTEST_SKIP() << "No web view on this machine: " << unavailable;

    ASSERT_TRUE (quitAsTheApplication()) << "the quit goes on once the web view has gone";
    EXPECT_EQ (device.disconnectCalls, 1);
    EXPECT_EQ (browser(), nullptr) << "the web view went while the message loop ran";
    EXPECT_FALSE (newsPage().isWebViewLeftBehind()) << "it was emptied and destroyed";

    // The page stays without a web view: shown and painted again, it makes none.
    const auto requests = server.requestCount (busyPath);
    content->repaint();
    testing_support::runMessageLoopUntil ([] { return false; }, 300);
    EXPECT_EQ (browser(), nullptr);
    EXPECT_TRUE (newsPage().isWebViewClosed());
    EXPECT_EQ (server.requestCount (busyPath), requests) << "nothing loads after the web view has gone";
    EXPECT_TRUE (helperProcesses().empty()) << "the helper process has ended";

    // The message loop has stopped, as after the application's quit, and the message thread is busy
    // elsewhere for a while, as with the shut-down of the device: a message of a web view's helper
    // would now be on its way (before the web view went first, destroying it here never returned).
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    content.reset();
}

TEST_F (NewsQuitTest, AWebViewWhoseHelperDoesNotAnswerIsLeftBehindAndItsHelperEnded)
{
    ASSERT_TRUE (server.isRunning());
    if (! showBusyNewsPage())
        GTEST_SKIP() << "No web view on this machine: " << unavailable;

    // The helper stops answering: the view cannot be emptied, and destroying it could wait forever.
    const auto helpers = helperProcesses();
    ASSERT_FALSE (helpers.empty());
    for (const auto pid : helpers)
        ::kill (pid, SIGSTOP);

    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (quitAsTheApplication (500)) << "the quit goes on after the wait";
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 500u) << "not before the wait has passed";
    EXPECT_EQ (browser(), nullptr) << "the page no longer holds the web view";
    EXPECT_TRUE (newsPage().isWebViewLeftBehind());
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([] { return helperProcesses().empty(); }, helperWaitMs))
        << "the helper process is ended";

    content.reset();
}

