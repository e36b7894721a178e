/*
 * Tests the lock that admits one running copy per settings folder and the named pipe through which
 * a later start reaches the copy that runs. Lock conflicts are made both with a second object in
 * this process and with a forked child that is killed, because a killed process runs no
 * destructor. The pipe test counts requests while it runs the message loop, then tries a missing
 * pipe, one without a reader and a plain file. Each test works in its own temporary folder, so the
 * user's real settings are not touched.
 */
#include "app/InstanceLock.h"
#include "app/RaiseRequestPipe.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using Outcome = InstanceLock::Outcome;
    const juce::String name ("VORN Tonvara");

    // Another process that takes the folder's lock as a start does and then hangs until it is killed.
    class LockingProcess
    {
    public:
        // Returns once the child has said whether it holds the lock, so a test can go on without
        // sleeping. The folder must exist already: open with O_CREAT makes the file but no
        // directories.
        explicit LockingProcess (const juce::File& lockFile)
        {
            int ready[2];
            if (::pipe (ready) != 0)
                return;
            // Made before the fork, since allocating in the child could wait for a heap lock that
            // another thread held at that moment.
            const auto path = lockFile.getFullPathName().toStdString();
            pid = ::fork();
            if (pid == 0)
            {
                // Only calls that are safe after a fork of a process with threads.
                const int fd = ::open (path.c_str(), O_RDWR | O_CREAT, 0600);
                // LOCK_NB makes a taken lock answer 'n' at once; a waiting flock would leave the
                // parent stuck in its read.
                const char answer = fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
                [[maybe_unused]] const auto written = ::write (ready[1], &answer, 1);
                for (;;)
                    ::pause();
            }
            ::close (ready[1]);
            char answer = 'n';
            // With the parent's write end closed, a child that dies without answering gives end of
            // file, so read returns 0 and locked stays false.
            locked = ::read (ready[0], &answer, 1) == 1 && answer == 'y';
            ::close (ready[0]);
        }

        ~LockingProcess() { kill(); }

        void kill()
        {
            // Covers a failed pipe or fork and a repeated call. It matters because kill treats 0
            // as the caller's own process group and -1 as every process it may signal.
            if (pid <= 0)
                return;
            ::kill (pid, SIGKILL);
            // Waiting for the end means that the child's descriptors are closed, and its lock
            // gone, before this returns.
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = 0;
        }

        bool locked = false;

    private:
        pid_t pid = 0;
    };
}

TEST (InstanceLock, OneCopyPerSettingsFolder)
{
    const testing_support::TemporaryFolder home;
    const auto folder = home.getChildFile ("one/.config/VORN Tonvara");
    const auto other = home.getChildFile ("other/.config/VORN Tonvara");
    {
        const InstanceLock first (folder, name);
        EXPECT_EQ (first.getOutcome(), Outcome::held) << first.getProblem();
        EXPECT_EQ (first.getFile(), folder.getChildFile ("VORN Tonvara.lock"));

        // The conflict must show within one process too, so a lock that keeps out other processes
        // alone would not pass.
        const InstanceLock second (folder, name);
        EXPECT_EQ (second.getOutcome(), Outcome::heldElsewhere) << "a second start in the same folder";

        const InstanceLock elsewhere (other, name);
        EXPECT_EQ (elsewhere.getOutcome(), Outcome::held) << "a copy with other settings runs beside it";
    }
    const InstanceLock afterwards (folder, name);
    EXPECT_EQ (afterwards.getOutcome(), Outcome::held) << "the folder is free once the first copy has ended";
    EXPECT_TRUE (afterwards.getFile().existsAsFile());
}

TEST (InstanceLock, ACopyThatWasKilledLeavesNoStaleLock)
{
    const testing_support::TemporaryFolder home;
    const auto folder = home.getChildFile ("VORN Tonvara");
    ASSERT_TRUE (folder.createDirectory());
    LockingProcess running (folder.getChildFile ("VORN Tonvara.lock"));
    ASSERT_TRUE (running.locked);

    // The temporary goes at the end of the statement, so it cannot stand in the way of the next
    // attempt below.
    EXPECT_EQ (InstanceLock (folder, name).getOutcome(), Outcome::heldElsewhere) << "another process runs with the folder";
    running.kill();
    const InstanceLock next (folder, name);
    EXPECT_EQ (next.getOutcome(), Outcome::held) << "the killed copy's file stays, but not its lock";
}

TEST (InstanceLock, AFolderThatCannotBeMadeIsToldNotTakenForARunningCopy)
{
    const testing_support::TemporaryFolder home;
    const auto plainFile = home.getChildFile ("settings");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    // The parent of the requested folder is a plain file, so the folder cannot be created, and the
    // outcome has to differ from heldElsewhere.
    const InstanceLock lock (plainFile.getChildFile ("VORN Tonvara"), name);
    EXPECT_EQ (lock.getOutcome(), Outcome::unavailable);
    EXPECT_FALSE (lock.getProblem().empty());
}

TEST (RaiseRequestPipe, ASecondStartReachesTheRunningCopyOnlyThroughItsPipe)
{
    const testing_support::TemporaryFolder home;
    const auto pipe = home.getChildFile ("VORN Tonvara.raise");
    EXPECT_FALSE (RaiseRequestPipe::ask (pipe)) << "no copy listens";
    {
        int requests = 0;
        const RaiseRequestPipe listening (pipe, [&] { ++requests; });
        ASSERT_TRUE (listening.isListening());
        // True tells that the request was handed over; the callback comes later, while the message
        // loop runs.
        EXPECT_TRUE (RaiseRequestPipe::ask (pipe));
        EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return requests == 1; }));
        EXPECT_TRUE (RaiseRequestPipe::ask (pipe));
        EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return requests == 2; })) << "the pipe is read again";
    }
    EXPECT_FALSE (pipe.exists()) << "the running copy removes its pipe";
    EXPECT_FALSE (RaiseRequestPipe::ask (pipe));

    // Left by a copy that was killed: no reader. A file of the same name is not written to.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // A plain blocking open for writing would wait for a reader here, so ask has to give up by
    // itself.
    EXPECT_FALSE (RaiseRequestPipe::ask (pipe));
    ASSERT_TRUE (pipe.deleteFile());
    ASSERT_TRUE (pipe.replaceWithText ("kept"));
    EXPECT_FALSE (RaiseRequestPipe::ask (pipe));
    EXPECT_EQ (pipe.loadFileAsString(), "kept");
}
