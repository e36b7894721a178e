/*
 * Tests the News page and its link handler on a rig with a model, a server connection and a Patch
 * Pool, but without loading pages in a web view. The page tests hand over a news tree, play
 * connections of a pedal and compare the addresses the page asks to open. The download tests pass
 * links to pageAboutToLoad, run the message loop until download and import are done, then look at
 * the request counts and the pool's groups. News and connections act on the page through posted
 * work, so it has to be flushed before their effect can be checked.
 */
#include "NewsTestSupport.h"
#include "PoolViewRig.h"

#include "library/NewsBrowserComponent.h"
#include "library/NewsPageComponent.h"
#include "sim/EffectFileBuilder.h"
#include "support/FixtureServer.h"
#include "support/MessageLoop.h"
#include "ui/TNDialogComponent.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
    using namespace pool_testing;
    using news_testing::findItem;

    juce::ValueTree newsTree (uint32_t modelId, const juce::String& defaultUrl)
    {
        return news_testing::newsTree (modelId, defaultUrl, { { "Night Drive", "https://vorn-audio.example/Night Drive" },
                                                              { "Glass Cleans", "https://vorn-audio.example/Glass Cleans" } });
    }

    class NewsPageTest : public ::testing::Test
    {
    protected:
        NewsPageTest()
        {
            // The callback stands where the web view would be: each address the page wants opened
            // is added to the list in order.
            page = std::make_unique<NewsPageComponent> (rig.model(), *rig.rig.server,
                                                        [this] (const juce::String& address) { opened.add (address); });
            page->setSize (1000, 600);
        }

        // The page is built on the rig's model and server and its callback writes to `opened`, so
        // it has to go before them.
        ~NewsPageTest() override { page.reset(); }

        // Flushes the page after the model's notifications, so a caller can check `opened` right
        // away.
        void connect (uint32_t deviceId)
        {
            news_testing::reconnect (rig.model(), deviceId);
            page->flushPosted();
        }

        PoolViewRig rig { 3, false };
        juce::StringArray opened;
        std::unique_ptr<NewsPageComponent> page;
    };
}

TEST_F (NewsPageTest, TheConnectedModelsDefaultPageOpensOncePendingNewsArrived)
{
    connect (0x6E001000);
    EXPECT_TRUE (opened.isEmpty()) << "no news yet";

    // The news comes in on another thread, which is joined before this one handles any message. If
    // newsInfoReceived waited for the message thread, the join would never return.
    std::thread server ([this] { page->newsInfoReceived (newsTree (0x6E001000, "https://vorn-audio.example/latest")); });
    server.join(); // the server's thread never waits for the message thread
    EXPECT_TRUE (opened.isEmpty()) << "shown at the next connection";
    page->flushPosted();
    EXPECT_TRUE (page->isNewsPending());

    connect (0x6E001000);
    EXPECT_EQ (opened, juce::StringArray ("https://vorn-audio.example/latest"));
    connect (0x6E000500); // another model: the page stays
    // The tree has a node for 0x6E001000 alone, so the other model has no default page to open and
    // the count stays at 1.
    EXPECT_EQ (opened.size(), 1);
    connect (0x6E001000);
    EXPECT_EQ (opened.size(), 2) << "every connection opens it again";
}

TEST_F (NewsPageTest, NavigationBuildsSectionsAsTheyOpenAndOpensEntries)
{
    const auto tree = newsTree (1, "https://vorn-audio.example/latest");
    page->newsInfoReceived (tree);
    page->flushPosted();
    auto* root = page->getNav().getRootItem();
    ASSERT_NE (root, nullptr);
    auto* section = findItem (root, "CREATOR PATCHES");
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->getNumSubItems(), 2) << "open by default";
    EXPECT_EQ (section->getItemHeight(), 40);

    auto* entry = findItem (section, "Glass Cleans");
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getItemHeight(), 20);
    // setSelected notifies the item by default, and that notification is what opens the address,
    // as a click would.
    entry->setSelected (true, true);
    EXPECT_EQ (opened, juce::StringArray ("https://vorn-audio.example/Glass Cleans"));

    // `entry` must not be used from here on, since the section drops its items when it closes.
    section->setOpen (false);
    EXPECT_EQ (section->getNumSubItems(), 0) << "closing lets the entries go";
    section->setOpen (true);
    EXPECT_EQ (section->getNumSubItems(), 2) << "opening builds them again";
    auto* first = section->getSubItem (0);
    // The handler is called directly because setOpen does nothing on a section that is already
    // open. The same pointer at index 0 shows that the items were not built anew.
    section->itemOpennessChanged (true); // opened while it has its entries: kept
    EXPECT_EQ (section->getSubItem (0), first);

    // A later change of the node rebuilds the section's items.
    juce::ValueTree added ("Patch");
    added.setProperty ("name", "Third", nullptr);
    added.setProperty ("url", "https://vorn-audio.example/third", nullptr);
    // The first child of the root is the model, and the model's first child is the section. A
    // juce::ValueTree is a handle to shared data, so this changes the very node the page shows,
    // and 2 entries become 3.
    tree.getChild (0).getChild (0).appendChild (added, nullptr);
    EXPECT_EQ (section->getNumSubItems(), 3);
}

class NewsDownloadTest : public ::testing::Test
{
protected:
    NewsDownloadTest()
        : handler (*rig.rig.server, rig.pool.get(), NewsLinkRules ("127.0.0.1"), rig.pool->getTempFolder())
    {
    }

    ~NewsDownloadTest() override
    {
        // The notices' windows go once the message loop has run after their modal end.
        PoolViewRig::closeDialogs();
        // The wait ends as soon as the desktop is empty, so 5000 ms is only an upper limit.
        // Windows left over would still be there for the next test.
        testing_support::runMessageLoopUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0; }, 5000);
    }

    void putArchive (const std::string& path, const std::vector<std::string>& names)
    {
        news_testing::putPatchArchive (server, rig, path, names);
    }

    juce::ValueTree groupNamed (const juce::String& name) { return news_testing::poolGroupNamed (rig, name); }

    // Idle downloads do not mean that the import is finished: a test that needs the group waits
    // for it separately.
    bool waitForDownloads()
    {
        return testing_support::runMessageLoopUntil ([this] { return handler.getDownloads().isIdle(); });
    }

    // The handler is constructed from the rig's server and pool, so the rig is declared before it
    // and destroyed after it.
    PoolViewRig rig { 3, false };
    testing_support::FixtureServer server;
    NewsLinkHandler handler;
};

TEST_F (NewsDownloadTest, AnArchiveLinkIsImportedAsAGroupNamedAfterIt)
{
    putArchive ("news/Pack1.zip", { "Alpha", "Beta" });
    // False keeps the web view from loading the address, here because the handler takes the link
    // as a download.
    EXPECT_FALSE (handler.pageAboutToLoad (juce::String (server.url ("/news/Pack1.zip"))));
    EXPECT_NE (waitForDialogContent<TNDialogComponent>(), nullptr);
    ASSERT_TRUE (waitForDownloads());
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([this] { return groupNamed ("Pack1").isValid(); }));
    rig.flush();
    EXPECT_EQ (childNames (groupNamed ("Pack1")), (std::vector<std::string> { "Alpha", "Beta" }));
    // Exactly one request shows that the download alone asked for the archive, and only once.
    EXPECT_EQ (server.requestCount ("/news/Pack1.zip"), 1);
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([this] {
        return rig.pool->getTempFolder().findChildFiles (juce::File::findDirectories, false, "news-download*").isEmpty();
    })) << "the download's folder goes after the import";

    // In capitals: not a download, and not a page of the maker's host either.
    EXPECT_TRUE (handler.pageAboutToLoad (juce::String (server.url ("/news/Pack1.ZIP"))));
    EXPECT_FALSE (handler.pageAboutToLoad ("https://other.example/Pack1.ZIP"));
    EXPECT_EQ (server.requestCount ("/news/Pack1.ZIP"), 0);
}

TEST_F (NewsDownloadTest, ArchivesElsewhereAreNeitherFetchedNorShown)
{
    putArchive ("news/Pack1.zip", { "Alpha" });
    const juce::String archive (server.url ("/news/Pack1.zip"));
    // Counted beforehand, so the comparison at the end holds whatever groups the rig starts with.
    const auto groups = rig.root().getNumChildren();

    // A page that links to a loopback address, where the maker's hosts are elsewhere.
    NewsLinkHandler elsewhere (*rig.rig.server, rig.pool.get(), NewsLinkRules ("vorn-audio.example", "download.vorn-audio.example"),
                               rig.pool->getTempFolder());
    EXPECT_FALSE (elsewhere.pageAboutToLoad (archive));
    // The web view reads this as evil.example's.
    EXPECT_FALSE (handler.pageAboutToLoad (archive.replace ("http://", "http://evil.example\\@")));
    EXPECT_FALSE (handler.pageAboutToLoad ("http://evil.example/?h=" + archive));

    // False from pageAboutToLoad can mean refused or being downloaded. Only the idle downloads and
    // the request count of 0 tell that nothing was fetched.
    EXPECT_TRUE (elsewhere.getDownloads().isIdle());
    EXPECT_TRUE (handler.getDownloads().isIdle());
    EXPECT_EQ (server.requestCount ("/news/Pack1.zip"), 0);
    EXPECT_EQ (rig.root().getNumChildren(), groups);
}

TEST_F (NewsDownloadTest, AMissingArchiveShowsANoticeAndImportsNothing)
{
    const auto groups = rig.root().getNumChildren();
    EXPECT_FALSE (handler.pageAboutToLoad (juce::String (server.url ("/news/missing.zip"))));
    ASSERT_TRUE (waitForDownloads());
    auto* notice = static_cast<TNDialogComponent*> (nullptr);
    // Other notices can be open at the same time, so every modal window is looked through and the
    // right one is known by its text. The search is repeated on the message loop until that notice
    // appears.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int m = 0; m < modal.getNumModalComponents(); ++m)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (m)))
                if (auto* content = dynamic_cast<TNDialogComponent*> (window->getContentComponent()))
                    if (content->getMessage() == NewsLinkHandler::failedText())
                        notice = content;
        return notice != nullptr;
    }));
    EXPECT_EQ (rig.root().getNumChildren(), groups);
}

TEST_F (NewsDownloadTest, AStalledArchiveNeverHoldsTheMessageThread)
{
    putArchive ("news/slow.zip", { "Slow" });
    // The fault keeps the download unfinished until clearFaults, which gives the checks in between
    // their time.
    server.setFault ("/news/slow.zip", testing_support::ServerFault::stall());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE (handler.pageAboutToLoad (juce::String (server.url ("/news/slow.zip"))));
    // The message thread keeps running while the download waits.
    bool ran = false;
    // The posted call runs only if the message loop gets its turn. It writes to a local variable,
    // so it has to be waited for before the test ends.
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&ran] { return ran; }));
    EXPECT_FALSE (handler.getDownloads().isIdle());
    // The time covers pageAboutToLoad as well as the posted call, so a handler that sat waiting
    // for the server would be noticed in either place.
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (5));
    // The stall is lifted first so that the download can come to its end while the server and the
    // handler still exist.
    server.clearFaults();
    EXPECT_TRUE (waitForDownloads());
}
