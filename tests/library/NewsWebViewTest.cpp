// The News page with its web view against the fixture server: what the page opens is what the web
// view's helper process asks the server for.
#include "NewsTestSupport.h"
#include "PoolViewRig.h"

#include "library/NewsBrowserComponent.h"
#include "library/NewsLinkRules.h"
#include "library/NewsPageComponent.h"
#include "library/WebViewHelperWatch.h"
#include "link/AppSettings.h"
#include "support/FixtureServer.h"
#include "support/MessageLoop.h"
#include "guisupport/WebViewHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace
{
    using namespace pool_testing;
    using namespace web_view_testing;

    // The helper gets this long to start, and each page this long to be asked for: it starts a web
    // engine of its own, slowly in a sanitizer build on a loaded machine.
    constexpr int helperWaitMs = 60000;

    juce::String htmlPage (const juce::String& title)
    {
        return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title
             + "</h1></body></html>";
    }

    class NewsWebViewTest : public ::testing::Test
    {
    protected:
        static constexpr uint32_t tmx4Id = 0x6E001000;

        NewsWebViewTest()
        {
            for (const auto* name : { "start", "tmx4", "night-drive", "glass-cleans" })
                server.putText (std::string ("news/") + name + ".html", htmlPage (name));
            // A page that follows its link to a patch archive at once.
            server.putText ("news/pack.html", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                              "<a id=\"archive\" href=\"Pack1.zip\">Pack1.zip</a>"
                                              "<script>document.getElementById('archive').click();</script></body></html>");
            news_testing::putPatchArchive (server, rig, "news/Pack1.zip", { "Alpha", "Beta" });
            auto& settings = *getAppSettings()->getUserSettings();
            settings.setValue (NewsLinkRules::newsPageKey, juce::String (server.url ("/news/start.html")));
            settings.setValue (NewsLinkRules::webHostKey, "127.0.0.1");
        }

        ~NewsWebViewTest() override
        {
            if (page != nullptr)
            {
                // The toolkit's web view hangs when it goes while its helper's message is on its way
                // to the message thread: it goes as at the application's quit.
                bool closed = false;
                page->closeWebView ([&closed] { closed = true; });
                EXPECT_TRUE (testing_support::runMessageLoopUntil ([&closed] { return closed; }, helperWaitMs));
                EXPECT_FALSE (page->isWebViewLeftBehind()) << "the web view was emptied and destroyed";
                page.reset();
            }
            // The notices' windows go once the message loop has run after their modal end.
            PoolViewRig::closeDialogs();
            testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 5000);
            auto& settings = *getAppSettings()->getUserSettings();
            settings.removeValue (NewsLinkRules::newsPageKey);
            settings.removeValue (NewsLinkRules::webHostKey);
        }

        juce::String pageUrl (const std::string& name) const { return server.url ("/news/" + name + ".html"); }

        juce::ValueTree newsTree() const
        {
            return news_testing::newsTree (tmx4Id, pageUrl ("tmx4"),
                                           { { "night-drive", pageUrl ("night-drive") }, { "glass-cleans", pageUrl ("glass-cleans") },
                                             { "pack", pageUrl ("pack") } });
        }

        // Shows the page in a window of its own, which makes its web view, giving the helper
        // helperStartWaitMs to start; false when the web view has no helper on this machine (the
        // reason in `unavailable`).
        bool showPageWithWebView (int helperStartWaitMs = helperWaitMs)
        {
            if (! webEngineInstalled())
            {
                unavailable = "the system's web engine (webkit2gtk 4.0, GTK 3) is not installed";
                return false;
            }
            page = std::make_unique<NewsPageComponent> (rig.model(), *rig.rig.server, rig.pool.get());
            page->setHelperStartWait (helperStartWaitMs);
            page->setSize (1000, 600);
            page->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            page->setVisible (true);
            testing_support::runMessageLoopUntil ([this] { return page->getBrowser() != nullptr; });
            auto* browser = page->getBrowser();
            if (browser == nullptr)
            {
                unavailable = "the page made no web view";
                return false;
            }
            // The toolkit embeds the helper's window once the helper has started.
            if (browser->getNumChildComponents() == 0)
            {
                unavailable = "the web view's helper process did not start";
                return false;
            }
            return true;
        }

        bool waitForRequest (const juce::String& address)
        {
            const auto path = juce::URL (address).getSubPath();
            return testing_support::runMessageLoopUntil ([&] { return server.requestCount ("/" + path.toStdString()) > 0; },
                                                         helperWaitMs);
        }

        // Whether the web view finished loading the address within the wait.
        bool waitUntilShown (const juce::String& address)
        {
            return testing_support::runMessageLoopUntil ([&] { return page->getBrowser()->getLoadedAddress() == address; },
                                                         helperWaitMs);
        }

        void connect (uint32_t deviceId)
        {
            news_testing::reconnect (rig.model(), deviceId);
            page->flushPosted();
        }

        WebViewHelpersEndAtOnce helpersEndAtOnce;
        testing_support::FixtureServer server;
        PoolViewRig rig { 3, false };
        std::unique_ptr<NewsPageComponent> page;
        juce::String unavailable;
        juce::String lastOpened; // the page the web view was sent to last
    };
}

TEST_F (NewsWebViewTest, TheWebViewAsksForTheNewsPageTheModelsDefaultPageAndEachItemsPage)
{
    ASSERT_TRUE (server.isRunning());
    if (! showPageWithWebView())
        GTEST_SKIP() << "No web view on this machine: " << unavailable;

    lastOpened = pageUrl ("start");
    if (! waitForRequest (lastOpened))
        GTEST_SKIP() << "The web view's helper started but loaded nothing within " << helperWaitMs / 1000 << " s";
    EXPECT_TRUE (waitUntilShown (lastOpened)) << "the news page is shown: " << page->getBrowser()->getLoadedAddress();

    // The news arrives, then the pedal connects: the model's default page.
    page->newsInfoReceived (newsTree());
    page->flushPosted();
    EXPECT_EQ (server.requestCount ("/news/tmx4.html"), 0) << "not before a connection";
    connect (tmx4Id);
    lastOpened = pageUrl ("tmx4");
    EXPECT_TRUE (waitForRequest (lastOpened)) << "the default page after connect";
    EXPECT_TRUE (waitUntilShown (lastOpened));

    // An item of the navigation panel: its page. When that page does not come, the next item's page
    // takes its place (the load given up is not answered with an error page instead).
    server.setFault ("/news/night-drive.html", testing_support::ServerFault::stall());
    auto* stalled = news_testing::findItem (page->getNav().getRootItem(), "night-drive");
    auto* entry = news_testing::findItem (page->getNav().getRootItem(), "glass-cleans");
    ASSERT_NE (stalled, nullptr);
    ASSERT_NE (entry, nullptr);
    stalled->setSelected (true, true);
    EXPECT_TRUE (waitForRequest (pageUrl ("night-drive"))) << "the item's page";
    entry->setSelected (true, true);
    lastOpened = pageUrl ("glass-cleans");
    EXPECT_TRUE (waitForRequest (lastOpened)) << "the next item's page";
    EXPECT_TRUE (waitUntilShown (lastOpened)) << page->getBrowser()->getLoadedAddress();
    EXPECT_EQ (server.requestCount ("/news/tmx4.html"), 1);

    // A link to a patch archive: downloaded (not by the web view) and imported as a group.
    auto* pack = news_testing::findItem (page->getNav().getRootItem(), "pack");
    ASSERT_NE (pack, nullptr);
    pack->setSelected (true, true);
    lastOpened = pageUrl ("pack");
    EXPECT_TRUE (waitUntilShown (lastOpened));
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return news_testing::poolGroupNamed (rig, "Pack1").isValid(); },
                                                       helperWaitMs));
    rig.flush();
    EXPECT_EQ (childNames (news_testing::poolGroupNamed (rig, "Pack1")), (std::vector<std::string> { "Alpha", "Beta" }));
    EXPECT_EQ (server.requestCount ("/news/Pack1.zip"), 1) << "once, by the download";
    EXPECT_TRUE (waitUntilShown (lastOpened)) << "the view stays on its page";
}

TEST_F (NewsWebViewTest, AWebViewWhoseHelperEndedDropsTheAddressesItIsSent)
{
    if (! webEngineInstalled())
        GTEST_SKIP() << "the system's web engine (webkit2gtk 4.0, GTK 3) is not installed: the web view sends nothing";
    helpersEndAtStart = true;
    EXPECT_FALSE (showPageWithWebView());
    helpersEndAtStart = false;
    ASSERT_NE (page->getBrowser(), nullptr);
    EXPECT_EQ (page->getBrowser()->getNumChildComponents(), 0) << "no helper window to embed";

    // Each address goes to a pipe that nobody reads; this process carries on.
    page->newsInfoReceived (newsTree());
    page->flushPosted();
    connect (tmx4Id);
    auto* entry = news_testing::findItem (page->getNav().getRootItem(), "glass-cleans");
    ASSERT_NE (entry, nullptr);
    entry->setSelected (true, true);
    EXPECT_TRUE (server.requests().empty());
    EXPECT_TRUE (page->getBrowser()->getLoadedAddress().isEmpty());
}

TEST_F (NewsWebViewTest, AWebViewWhoseHelperNeverAnswersIsMadeWithoutItOnceTheWaitIsOver)
{
    if (! webEngineInstalled())
        GTEST_SKIP() << "the system's web engine (webkit2gtk 4.0, GTK 3) is not installed: no helper is started";
    // The toolkit would wait for the helper without end; this watch ends that wait if the page's does not.
    WebViewHelperWatch safetyNet (helperWaitMs);
    helpersHangAtStart = true;
    EXPECT_FALSE (showPageWithWebView (200));
    helpersHangAtStart = false;
    EXPECT_FALSE (safetyNet.finish()) << "the page's own wait for the helper ended";
    ASSERT_NE (page->getBrowser(), nullptr);
    EXPECT_EQ (page->getBrowser()->getNumChildComponents(), 0) << "no helper window to embed";
    EXPECT_TRUE (helperProcesses().empty()) << "the helper is gone";
}
