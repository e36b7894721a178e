/*
 * Checks how errors are stored, logged, dumped and copied, and that threads may report at the same
 * time. LogCapture redirects the debug log for the length of a scope, so a test can compare
 * exactly the lines written within it.
 */
#include "link/DebugLog.h"
#include "link/ErrorReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Collects the debug log while it lives.
    class LogCapture
    {
    public:
        // The sink keeps a pointer to this object, which is why copying is ruled out below.
        LogCapture() : previous (setDebugLogSink ([this] (const std::string& line) { lines.push_back (line); })) {}
        ~LogCapture() { setDebugLogSink (previous); }
        LogCapture (const LogCapture&) = delete;
        LogCapture& operator= (const LogCapture&) = delete;

        std::vector<std::string> lines;

    private:
        // Declared after lines, so the list already exists when initialising this member installs
        // the sink.
        DebugLogSink previous;
    };
}

TEST (ErrorReporter, KeepsTextsOldestFirstAndLogsThemAsPlainText)
{
    ErrorReporter reporter;
    EXPECT_EQ (reporter.getLastError(), "-");

    LogCapture log;
    // The percent signs must come out unchanged, which fails if the text is ever used as a format
    // string.
    reporter.reportError ("first %s %d");
    reporter.reportError ("second");
    EXPECT_EQ (reporter.getLastError(), "second");
    EXPECT_EQ (reporter.getErrors(), (std::vector<std::string> { "first %s %d", "second" }));
    EXPECT_EQ (log.lines, (std::vector<std::string> { "first %s %d", "second" }));

    reporter.clearErrors();
    EXPECT_EQ (reporter.getLastError(), "-");
}

TEST (ErrorReporter, DumpsUnderTheGivenName)
{
    ErrorReporter reporter;
    {
        LogCapture log;
        reporter.dumpErrors ("Command Manager");
        EXPECT_EQ (log.lines, (std::vector<std::string> { "Command Manager: no errors" }));
    }
    // Reported between the two captures, as reporting also logs and would add lines to the dump
    // compared below.
    reporter.reportError ("a");
    reporter.reportError ("b");
    LogCapture log;
    reporter.dumpErrors ("Vorn Device");
    EXPECT_EQ (log.lines, (std::vector<std::string> { "Vorn Device errors:", "\t0: a", "\t1: b" }));
}

TEST (ErrorReporter, RecordsStandardExceptionsAndPassesOthersOn)
{
    ErrorReporter reporter;
    // A null pointer is ignored; rethrowing it to read its text would be undefined behaviour.
    reporter.reportException (nullptr);
    EXPECT_TRUE (reporter.getErrors().empty());

    reporter.reportException (std::make_exception_ptr (std::runtime_error ("port gone")));
    EXPECT_EQ (reporter.getLastError(), "port gone");

    // An exception without a standard text reaches the caller and is not recorded, so the count
    // stays at 1.
    EXPECT_THROW (reporter.reportException (std::make_exception_ptr (42)), int);
    EXPECT_EQ (reporter.getErrors().size(), 1u);
}

TEST (ErrorReporter, CopyStartsWithAnEmptyList)
{
    ErrorReporter original;
    original.reportError ("kept");
    ErrorReporter copy (original);
    EXPECT_EQ (copy.getLastError(), "-");
    copy.reportError ("own");
    // Assignment leaves the target's own list as it was, neither copying nor clearing.
    copy = original;
    EXPECT_EQ (copy.getLastError(), "own");
    EXPECT_EQ (original.getLastError(), "kept");
}

// Four threads with 250 reports each must give 1000 entries, while reads run in between.
TEST (ErrorReporter, ReportsFromManyThreadsAreAllKept)
{
    ErrorReporter reporter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&reporter]
        {
            for (int i = 0; i < 250; ++i)
            {
                reporter.reportError ("e");
                (void) reporter.getLastError();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (reporter.getErrors().size(), 1000u);
}
