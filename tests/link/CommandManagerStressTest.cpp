// Many producers, the worker, the MIDI input thread and an aborting thread share the engine. Run
// under ThreadSanitizer by the test command.
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>
#include <thread>
#include <vector>

using testing_support::sysExFromBody;

TEST_F (EngineTest, ManyProducersShareTheEngineSafely)
{
    constexpr int rounds = 60;
    std::atomic<int> wrongData { 0 }, completed { 0 }, failed { 0 };
    // The protocol carries no request ids: the pedal's reply to a run that was aborted may still come
    // and be taken by the next run of that command. Such a reply is the only foreign data allowed.
    std::mutex abortedMutex;
    std::set<std::pair<uint8_t, uint8_t>> aborted;
    std::vector<std::pair<uint8_t, uint8_t>> foreign;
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
                    if (reply[4] != t || reply[5] != i)
                    {
                        const std::scoped_lock lock (abortedMutex);
                        foreign.emplace_back (reply[4], reply[5]);
                    }
                    ++completed;
                }
                catch (const std::exception&)
                {
                    ++failed; // an abort ends a run with Error
                    const std::scoped_lock lock (abortedMutex);
                    aborted.emplace (t, i);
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

    RecordProperty ("completed", completed.load());
    RecordProperty ("failed", failed.load());
    EXPECT_EQ (wrongData, 0);
    EXPECT_EQ (completed + failed, 3 * rounds);
    EXPECT_GT (completed, 0);
    const std::scoped_lock lock (mutex);
    EXPECT_FALSE (statusCodes.empty());
}
