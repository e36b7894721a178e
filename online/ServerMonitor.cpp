/*
 * Watches whether the server can be reached and refreshes the lists accordingly. The monitor
 * thread hands each probe to a thread of its own and acts when the answer differs from the last
 * one: reachable queues an online update, unreachable sets NoConnection. Updates and cache
 * readings are queued in jobs, with at most one of each kind waiting, and a failed update queues a
 * cache reading. stopRequested ends the monitor, while shuttingDown makes a running job give up
 * between its steps.
 */
#include "link/AppSettings.h"
#include "link/DebugLog.h"
#include "online/ServerConnection.h"

#include <exception>

namespace
{
    juce::PropertySet* userSettings()
    {
        auto* settings = getAppSettings();
        return settings != nullptr ? settings->getUserSettings() : nullptr;
    }

    // The settings object is fetched anew for each reading: the preferences may change it meanwhile.
    bool noticeSetting (const juce::String& key)
    {
        // Without a settings object the notice counts as on, just as it does for a key that was
        // never set.
        const auto* settings = userSettings();
        return settings == nullptr || settings->getBoolValue (key, true);
    }

    const std::string& newsListFor (bool english)
    {
        return english ? ServerConstants::englishNewsList : ServerConstants::japaneseNewsList;
    }
}

// The order matters. The monitor ends first, so that it queues nothing more; shuttingDown then
// makes a running job abandon its remaining steps; and jobs shuts down before loaders because
// processServerInfo starts loads.
ServerConnection::~ServerConnection()
{
    stop();
    shuttingDown = true;
    {
        const std::scoped_lock lock (loadMutex);
    }
    loadFinished.notify_all();
    jobs.shutdown();
    loaders.shutdown();
    cancelEmulationDownloads();
    emulationWork.shutdown();
    // stop() ends the wait for a probe but not the probe itself, whose thread still uses
    // probeMutex and probeAnswered.
    if (probeThread.joinable())
        probeThread.join();
}

void ServerConnection::start()
{
    if (monitorThread.joinable())
        return;
    stopRequested = false;
    stopEvent.wait (0); // a signal left by an earlier stop
    monitorThread = std::thread ([this] { monitorConnection(); });
}

// Joins the monitor thread, so it must not be called on that thread. It may be called again, or
// without a start.
void ServerConnection::stop()
{
    stopRequested = true;
    stopEvent.signal();
    {
        // Without this lock the notification could fall between the moment probeUnlessStopped
        // tests stopRequested and the moment it begins to wait, and be lost.
        const std::scoped_lock lock (probeMutex);
    }
    probeAnswered.notify_all();
    if (monitorThread.joinable())
        monitorThread.join();
}

void ServerConnection::monitorConnection()
{
    juce::Thread::setCurrentThreadName ("Server monitor");
    // Empty until the first answer, which therefore counts as a change whether it is true or
    // false.
    std::optional<bool> last;
    bool first = true;

    while (! stopRequested.load())
    {
        try
        {
            const auto reachable = probeUnlessStopped();
            if (! reachable)
                break;
            // Offline at start: the cached lists stand in until the server answers.
            if (first && ! *reachable)
                startCacheReader();
            first = false;

            if (reachable != last)
            {
                if (*reachable)
                {
                    startUpdateThread();
                    // Set only once the job is queued: if queueing throws, last keeps its old
                    // value and the change is not taken as handled.
                    last = true;
                }
                else
                {
                    last = false;
                    setStatus (ServerStatus::NoConnection);
                }
            }
        }
        catch (...)
        {
            debugLogCurrentException ("Server monitor");
        }

        if (! stopEvent.wait (timings.monitorPeriodMs))
            break;
    }
}

std::optional<bool> ServerConnection::probeUnlessStopped()
{
    if (probeThread.joinable())
        probeThread.join(); // the previous probe has answered already

    // Shared with the probe's thread, because this method may return before the probe has written
    // its answer.
    auto answer = std::make_shared<std::optional<bool>>();
    probeThread = std::thread ([this, answer]
                               {
                                   juce::Thread::setCurrentThreadName ("Server probe");
                                   bool reachable = false;
                                   try
                                   {
                                       reachable = probe();
                                   }
                                   catch (...)
                                   {
                                       debugLogCurrentException ("Server probe");
                                   }
                                   {
                                       const std::scoped_lock lock (probeMutex);
                                       *answer = reachable;
                                   }
                                   probeAnswered.notify_all();
                               });

    // The probe ends on its own time-out; the wait has a bound of its own all the same.
    const auto bound = std::chrono::milliseconds (timings.probeTimeoutMs * 3 + 1000);
    std::unique_lock lock (probeMutex);
    // With the default time-out of 3000 ms the bound is 3000 * 3 + 1000 = 10000 ms. Running out of
    // it counts as unreachable, whereas a stop gives no answer at all, which ends the monitor's
    // loop.
    if (! probeAnswered.wait_for (lock, bound, [this, &answer] { return stopRequested.load() || answer->has_value(); }))
        return false;
    if (stopRequested.load())
        return std::nullopt;
    return answer->value();
}

void ServerConnection::startUpdateThread()
{
    startJob (updatePending, [this] { updateFromServer(); });
}

void ServerConnection::startCacheReader()
{
    startJob (cacheReadPending, [this] { readCachedFiles(); });
}

void ServerConnection::startJob (std::atomic<bool>& pending, std::function<void()> job)
{
    // One waiting job of each kind is enough: it reads the newest state when its turn comes.
    if (pending.exchange (true))
        return;
    // A refused or failed add must clear pending as well, or no job of this kind could be queued
    // again.
    try
    {
        if (! jobs.add ([&pending, job]
                        {
                            // Cleared before the job runs, so a request made while it is running
                            // queues another one and is not lost.
                            pending = false;
                            job();
                        }))
            pending = false;
    }
    catch (...)
    {
        pending = false;
        throw;
    }
}

void ServerConnection::checkNotShuttingDown() const
{
    if (shuttingDown.load())
        throw JobAbandoned {};
}

// Each list is processed before the next is fetched, and a version list whose notice is off is not
// downloaded. JobAbandoned ends the update quietly, with neither the Failed status nor a cache
// reading.
void ServerConnection::updateFromServer()
{
    const auto& base = urls.archiveBaseUrl;
    try
    {
        setStatus (ServerStatus::Updating);
        if (noticeSetting (SettingsKeys::notifyNewApp))
            processAppVersion (downloadText (base, ServerConstants::appVersionList), true);
        checkNotShuttingDown();
        if (noticeSetting (SettingsKeys::notifyNewFirmware))
            processModelVersion (downloadText (base, ServerConstants::firmwareVersionList), true);
        checkNotShuttingDown();
        processServerInfo (downloadText (base, ServerConstants::effectList), true);
        checkNotShuttingDown();
        processNewsInfo (downloadText (base, newsListFor (IsEnglish())), true);
        setStatus (ServerStatus::Online);
    }
    catch (const JobAbandoned&)
    {
    }
    catch (...)
    {
        debugLogCurrentException ("Update from the server failed");
        // Separate try blocks, so that a cache reader that cannot start does not keep the Failed
        // status from being set.
        try
        {
            startCacheReader();
        }
        catch (...)
        {
            debugLogCurrentException ("The cache reader could not start");
        }
        try
        {
            setStatus (ServerStatus::Failed);
        }
        catch (...)
        {
            debugLogCurrentException ("A listener failed");
        }
    }
}

void ServerConnection::readCachedFiles()
{
    // A version list is cached only while its notice is on, so a missing one is passed over.
    const auto readVersionList = [this] (const juce::String& setting, const std::string& name, auto process)
    {
        if (! noticeSetting (setting))
            return;
        const auto text = cache.load (name);
        if (text.isEmpty())
            debugLog ("No cached %s", name.c_str());
        else
            (this->*process) (text, false);
    };

    try
    {
        readVersionList (SettingsKeys::notifyNewApp, ServerConstants::appVersionList, &ServerConnection::processAppVersion);
        readVersionList (SettingsKeys::notifyNewFirmware, ServerConstants::firmwareVersionList,
                         &ServerConnection::processModelVersion);
        checkNotShuttingDown();
        // Unlike a version list, an empty effect list ends the reading: processServerInfo throws
        // and the news is not read.
        processServerInfo (cache.load (ServerConstants::effectList), true);
        checkNotShuttingDown();
        processNewsInfo (cache.load (newsListFor (IsEnglish())), true);
    }
    catch (const JobAbandoned&)
    {
    }
    catch (...)
    {
        debugLog ("Unable to read cached files.");
    }
}
