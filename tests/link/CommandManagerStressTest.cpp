// Many producers, the worker, the MIDI input thread and an aborting thread share the engine. Run
// under ThreadSanitizer by the test command.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using testing_support::sysExFromBody;

TEST_F (EngineTest, ManyProducersShareTheEngineSafely)
{
    constexpr int rounds = 60;
    std::atomic<int> completed { 0 }, failed { 0 };
    // An Echo run by its producer and round, which are also the data of its request and of the
    // pedal's echo.
    using Run = std::pair<uint8_t, uint8_t>;
    std::mutex runsMutex;
    std::set<Run> failedRuns;
    std::map<Run, Run> received; // completed run -> the data of the reply it was given
    std::atomic<bool> producing { true };

    std::vector<std::thread> threads;
    for (uint8_t t = 0; t < 3; ++t)
        threads.emplace_back ([&, t]
        {
            for (uint8_t i = 0; i < rounds; ++i)
            {
                try
                {
                    const auto command = manager.executeAndWait (requestFor (echo, { t, i }, 3000));
                    const auto& reply = command->replies[0].getBytes();
                    ++completed;
                    const std::scoped_lock lock (runsMutex);
                    received[{ t, i }] = { reply[4], reply[5] };
                }
                catch (const std::exception&)
                {
                    ++failed; // an abort ends a run with Error
                    const std::scoped_lock lock (runsMutex);
                    failedRuns.insert ({ t, i });
                }
            }
        });

    threads.emplace_back ([&]
    {
        for (uint8_t i = 0; producing; i = static_cast<uint8_t> ((i + 1) & 0x7F))
        {
            auto turn = requestFor (edit, { 1, 2, i });
            turn.target = 0x0102;
            try
            {
                manager.enqueue (turn);
                manager.enqueue (requestFor (dump));
            }
            catch (const std::exception&)
            {
                std::this_thread::yield(); // a full queue refuses; the producer tries again
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    threads.emplace_back ([&]
    {
        for (uint8_t i = 0; producing; i = static_cast<uint8_t> ((i + 1) & 0x7F))
        {
            pedal.push (pedal_messages::status (i)); // unsolicited statuses for the listener
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    threads.emplace_back ([&]
    {
        while (producing)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (7));
            manager.abortCurrent();
            (void) manager.queuedRequestCount();
        }
    });

    for (size_t i = 0; i < 3; ++i)
        threads[i].join();
    producing = false;
    for (size_t i = 3; i < threads.size(); ++i)
        threads[i].join();
    waitUntilIdle();

    // The protocol carries no request ids: the pedal's reply to a run that ended without it (aborted,
    // or timed out) may still come and be taken by the next Echo run, whose own reply may then be
    // taken by the run after that. Apart from replies passed along so, every run gets its own reply,
    // and no reply reaches two runs.
    const auto describe = [] (const Run& r) { return std::to_string (r.first) + "/" + std::to_string (r.second); };
    int wrongData = 0;
    std::set<Run> given;
    for (const auto& [run, data] : received)
    {
        if (! given.insert (data).second)
        {
            ++wrongData;
            ADD_FAILURE() << "the reply of run " << describe (data) << " reached two runs";
        }
        if (data == run)
            continue;
        const auto owner = received.find (data); // the run whose reply this was
        const bool passedAlong = failedRuns.count (data) > 0 || (owner != received.end() && owner->second != data);
        if (! passedAlong)
        {
            ++wrongData;
            ADD_FAILURE() << "run " << describe (run) << " got the reply of run " << describe (data)
                          << ", which neither failed nor lost its own reply";
        }
    }

    RecordProperty ("completed", completed.load());
    RecordProperty ("failed", failed.load());
    EXPECT_EQ (wrongData, 0);
    EXPECT_EQ (completed + failed, 3 * rounds);
    EXPECT_GT (completed, 0);
    const std::scoped_lock lock (mutex);
    EXPECT_FALSE (statusCodes.empty());
}
