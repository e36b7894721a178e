// The bound on the toolkit's wait for a web view's helper, with children of this process standing in
// for helpers (a fork runs this program, as a helper does): the toolkit's wait is a read of a pipe
// that only the helper writes to.
#include "library/WebViewHelperWatch.h"
#include "support/TestWaits.h"

#include <gtest/gtest.h>

#include <csignal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // A helper that never sends its first message, as a fork that stopped before it ran the helper
    // program: it holds the write end of the pipe and writes nothing.
    class SilentHelper
    {
    public:
        SilentHelper()
        {
            int fds[2];
            if (::pipe (fds) != 0)
                return;
            pid = ::fork();
            if (pid == 0)
            {
                ::close (fds[0]);
                for (;;)
                    ::pause();
            }
            ::close (fds[1]);
            readEnd = fds[0];
        }

        ~SilentHelper()
        {
            if (isRunning())
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
            if (readEnd >= 0)
                ::close (readEnd);
        }

        bool started() const { return pid > 0 && readEnd >= 0; }

        // Whether the read of its pipe ended (with nothing read) within the bound.
        bool waitEnds() const
        {
            pollfd entry { readEnd, POLLIN, 0 };
            char byte = 0;
            return ::poll (&entry, 1, testing_support::ampleWaitMs) == 1 && ::read (readEnd, &byte, 1) == 0;
        }

        bool isRunning()
        {
            if (pid <= 0 || reaped)
                return false;
            reaped = ::waitpid (pid, nullptr, WNOHANG) != 0;
            return ! reaped;
        }

        SilentHelper (const SilentHelper&) = delete;
        SilentHelper& operator= (const SilentHelper&) = delete;

    private:
        pid_t pid = -1;
        int readEnd = -1;
        bool reaped = false;
    };

    constexpr int shortWaitMs = 50;
}

TEST (WebViewHelperWatch, AHelperThatNeverAnswersIsKilledOnceTheWaitIsOverAndAnEarlierOneIsLeftAlone)
{
    SilentHelper earlier;
    WebViewHelperWatch watch (shortWaitMs);
    SilentHelper stuck;
    ASSERT_TRUE (earlier.started() && stuck.started());

    EXPECT_TRUE (stuck.waitEnds()) << "the wait for the helper's first message ends";
    EXPECT_TRUE (watch.finish());
    EXPECT_TRUE (earlier.isRunning()) << "a helper that was there before the watch began is not its to kill";
}

TEST (WebViewHelperWatch, AViewMadeWithinTheWaitKeepsItsHelper)
{
    WebViewHelperWatch watch (testing_support::ampleWaitMs);
    SilentHelper helper;
    ASSERT_TRUE (helper.started());

    EXPECT_FALSE (watch.finish());
    EXPECT_TRUE (helper.isRunning());
}
