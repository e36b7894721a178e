// The News page's archive downloads on their worker: folders of their own, results on the message
// thread, nothing left running or lying around when the object goes.
#include "library/NewsArchiveDownloads.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
    // Looks only at direct subfolders with the download prefix. The tests take an empty result as
    // the sign that the downloads have cleaned up.
    juce::Array<juce::File> downloadFolders (const juce::File& temporary)
    {
        return temporary.findChildFiles (juce::File::findDirectories, false, "news-download*");
    }

    // What the results brought to the message thread.
    struct Results
    {
        juce::StringArray paths;
        juce::String groupName, failedUrl;
        int calls = 0;
        // Once one call arrives on another thread this stays false, because each callback combines
        // its own check with the earlier value.
        bool allOnMessageThread = true;

        // The callbacks capture this object, so it must outlive every call that may still be
        // delivered; the tests declare it before the downloads. Its fields have no lock and rely
        // on delivery on the message thread.
        NewsArchiveDownloads::Downloaded downloaded()
        {
            return [this] (const juce::StringArray& files, const juce::String& group)
            {
                allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                paths = files;
                groupName = group;
                ++calls;
            };
        }

        NewsArchiveDownloads::Failed failed()
        {
            return [this] (const juce::String& url)
            {
                allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                failedUrl = url;
                ++calls;
            };
        }
    };

    class NewsArchiveDownloadsTest : public ::testing::Test
    {
    protected:
        // The fixture names this folder but does not create it, which lets a test put a plain file
        // in its place.
        juce::File temporary() const { return folder.getFile().getChildFile ("Temp"); }

        testing_support::TemporaryFolder folder { "tonvara-news-downloads" };
        std::mutex foldersMutex;
        juce::StringArray usedFolders; // guarded by foldersMutex
    };
}

TEST_F (NewsArchiveDownloadsTest, EachDownloadUnpacksIntoAFolderOfItsOwnThatGoesAfterItsResult)
{
    Results results;
    // This function stands in for the real fetching and unpacking and runs on the worker, hence
    // the lock around usedFolders. Throwing from it is how a download fails, and the URL then
    // reaches the failed callback.
    NewsArchiveDownloads downloads ([this] (const std::string& url, const std::string& into)
                                    {
                                        {
                                            const std::scoped_lock lock (foldersMutex);
                                            usedFolders.add (into);
                                        }
                                        if (url.find ("broken") != std::string::npos)
                                            throw std::runtime_error ("not a zip archive");
                                        const juce::File target (into);
                                        EXPECT_TRUE (target.getChildFile ("A.kptc").replaceWithText ("a"));
                                        // A listed file that is not there is not handed on.
                                        return juce::Array<juce::File> { target.getChildFile ("A.kptc"), target.getChildFile ("gone.kptc") };
                                    },
                                    temporary());

    // Both run before the message thread hands the first one's files on: the second gets a folder
    // of its own.
    downloads.start ("http://127.0.0.1/news/Pack1.zip", "Pack1", results.downloaded(), results.failed());
    downloads.start ("http://127.0.0.1/news/broken.zip", "broken", results.downloaded(), results.failed());
    const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
    // The loop yields without running the message loop, so no result is delivered yet and the
    // first download's folder still exists when the second one picks its own. The deadline turns a
    // stuck job into a failure instead of a hang.
    while (! downloads.isIdle() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE (downloads.isIdle());

    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return results.calls == 2; }));
    EXPECT_EQ (results.groupName, "Pack1");
    // The function returned two files, but gone.kptc was never written, so one path is left.
    ASSERT_EQ (results.paths.size(), 1);
    EXPECT_TRUE (results.paths[0].endsWith ("/A.kptc"));
    EXPECT_EQ (results.failedUrl, "http://127.0.0.1/news/broken.zip");
    EXPECT_TRUE (results.allOnMessageThread);
    EXPECT_TRUE (downloadFolders (temporary()).isEmpty()) << "the folders go once their results were handed on";

    const std::scoped_lock lock (foldersMutex);
    ASSERT_EQ (usedFolders.size(), 2);
    EXPECT_NE (usedFolders[0], usedFolders[1]);
    for (const auto& used : usedFolders)
        EXPECT_EQ (juce::File (used).getParentDirectory(), temporary());
}

TEST_F (NewsArchiveDownloadsTest, NoTemporaryFolderIsAFailure)
{
    // With a plain file at this path, no download folder can be created below it.
    ASSERT_TRUE (temporary().replaceWithText ("a file where the folder belongs"));
    Results results;
    std::atomic<bool> called { false };
    NewsArchiveDownloads downloads ([&called] (const std::string&, const std::string&)
                                    {
                                        called = true;
                                        return juce::Array<juce::File>();
                                    },
                                    temporary());
    downloads.start ("http://127.0.0.1/news/Pack1.zip", "Pack1", results.downloaded(), results.failed());
    // The failure takes the same route as any other result and arrives only once the message loop
    // runs.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return results.calls == 1; }));
    EXPECT_EQ (results.failedUrl, "http://127.0.0.1/news/Pack1.zip");
    // Without a folder to unpack into, the download function must not be entered at all.
    EXPECT_FALSE (called.load());
}

TEST_F (NewsArchiveDownloadsTest, GoingWaitsForTheRunningDownloadWhoseResultThenDoesNothing)
{
    Results results;
    // The two events hold the job in a known state: entered tells the test that it is running, and
    // proceed keeps it there until the test lets it go.
    juce::WaitableEvent entered, proceed;
    std::atomic<bool> finished { false };
    auto downloads = std::make_unique<NewsArchiveDownloads> (
        [&] (const std::string&, const std::string& into)
        {
            entered.signal();
            EXPECT_TRUE (proceed.wait (testing_support::ampleWaitMs));
            const juce::File file (juce::File (into).getChildFile ("A.kptc"));
            EXPECT_TRUE (file.replaceWithText ("a"));
            finished = true;
            return juce::Array<juce::File> { file };
        },
        temporary());
    downloads->start ("http://127.0.0.1/news/Pack1.zip", "Pack1", results.downloaded(), results.failed());
    // Waiting for the job to start makes sure that the object is destroyed with a running download
    // and not with one still queued.
    ASSERT_TRUE (entered.wait (testing_support::ampleWaitMs));
    EXPECT_FALSE (downloads->isIdle());

    // reset() blocks this thread until the job has ended, and the job waits for proceed, so the
    // signal has to come from another thread. Resetting first and signalling afterwards on this
    // thread would stall until the job's wait timed out.
    std::thread release ([&proceed] { proceed.signal(); });
    downloads.reset();
    // The job sets the flag just before it returns, so true here shows that the destructor waited
    // for it.
    EXPECT_TRUE (finished.load()) << "no job outlives the object";
    release.join();

    // The result was posted; it finds the object gone and only removes the download's folder.
    // (The same posted call would have handed the result on first.)
    EXPECT_TRUE (testing_support::runMessageLoopUntil ([this] { return downloadFolders (temporary()).isEmpty(); }));
    // This is checked only after the folder has vanished, since that shows the posted call has
    // run; checked earlier, a count of 0 would prove nothing.
    EXPECT_EQ (results.calls, 0);
}
