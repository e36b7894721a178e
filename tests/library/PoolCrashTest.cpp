// A process saving the pool is killed at random moments: afterwards the index always loads and
// every patch file it lists exists.
#include "PoolTestSupport.h"

#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    // The child: saves the pool over and over until it is killed (adds loose patches and groups,
    // deletes the oldest entry), and says "ready" once its first save is on disk. It is a fork of
    // this process without exec, so that 200 runs stay quick; it only writes files and never returns.
    [[noreturn]] void saveUntilKilled (const juce::File& patches, const juce::File& temp, int writeEnd)
    {
        temp.deleteRecursively();
        juce::UndoManager undo (10, 1);
        PatchPoolStore store (patches, undo, [] { return std::string ("R Series"); }, PatchTextLanguage::English);
        store.load();
        const auto patch = pool_testing::makePatch ("Crash");
        if (! store.save() || ::write (writeEnd, "ready\n", 6) != 6)
            ::_exit (3);

        for (int round = 0;; ++round)
        {
            const std::vector<const DevicePatch*> one { &patch }, three { &patch, &patch, &patch };
            juce::String name;
            store.addPatches (round % 2 == 0 ? one : three, -1, round % 4 == 1, name);
            auto root = store.getRoot();
            if (root.getNumChildren() > 6)
            {
                const auto oldest = root.getChild (0);
                juce::Array<juce::ValueTree> nodes;
                if (oldest.getNumChildren() > 0)
                    for (const auto& child : oldest)
                        nodes.add (child);
                else
                    nodes.add (oldest);
                store.deleteNodes (nodes, temp);
            }
        }
    }

    // Starts the child with a pipe to say "ready" on; -1 when it could not start.
    pid_t startChild (const juce::File& patches, const juce::File& temp, int& readEnd)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return -1;
        const auto pid = ::fork();
        if (pid == 0)
        {
            // The child shares no descriptor with this process but its pipe: the message queue's
            // socket among them, which the child's posted saves would otherwise fill.
            for (int fd = 3, last = static_cast<int> (::sysconf (_SC_OPEN_MAX)); fd < last && fd < 65536; ++fd)
                if (fd != fds[1])
                    ::close (fd);
            saveUntilKilled (patches, temp, fds[1]);
        }
        ::close (fds[1]);
        readEnd = fds[0];
        return pid;
    }

    // Whether the child said "ready" within the bound.
    bool waitForReady (int readEnd)
    {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + testing_support::ampleWait;
        while (seen.find ("ready\n") == std::string::npos)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            pollfd entry { readEnd, POLLIN, 0 };
            if (left <= 0 || ::poll (&entry, 1, static_cast<int> (left)) <= 0)
                return false;
            char buffer[64];
            const auto count = ::read (readEnd, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            seen.append (buffer, static_cast<size_t> (count));
        }
        return true;
    }
}

TEST (PatchPoolCrash, AKilledSaveLeavesAnIndexThatLoadsAndListsOnlyFilesThatExist)
{
    testing_support::TemporaryFolder folder;
    const auto patches = folder.getChildFile ("Patches");
    const auto temp = folder.getChildFile ("Temp");
    ASSERT_TRUE (patches.createDirectory());

    std::mt19937 random (1234);
    std::uniform_int_distribution<int> delayUs (0, 20000);
    int longestPool = 0;
    for (int run = 0; run < 200; ++run)
    {
        int readEnd = -1;
        const auto pid = startChild (patches, temp, readEnd);
        ASSERT_GT (pid, 0);
        const bool ready = waitForReady (readEnd);
        if (ready)
            std::this_thread::sleep_for (std::chrono::microseconds (delayUs (random))); // the random moment of the kill
        ::kill (pid, SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);
        ::close (readEnd);
        ASSERT_TRUE (ready) << "run " << run << ": the child did not start saving";

        const auto loaded = IndexFile::load (patches.getChildFile (PatchPoolStore::indexFileName), PatchPoolStore::Ids::poolRoot);
        ASSERT_EQ (loaded.outcome, IndexFile::LoadOutcome::loaded) << "run " << run;
        for (const auto& name : pool_testing::listedFiles (loaded.tree))
            ASSERT_TRUE (patches.getChildFile (name).existsAsFile()) << "run " << run << ": " << name;
        longestPool = std::max (longestPool, loaded.tree.getNumChildren());
    }
    // The children did get to save changes.
    EXPECT_GT (longestPool, 1);
}
