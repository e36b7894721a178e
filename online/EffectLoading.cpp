/*
 * Loads effect modules on background jobs and lets other threads wait for them. Starting a load
 * moves the record from idle to loading and queues a job; the job reads the local file or
 * downloads and unpacks an archive, publishes the content under the record's lock and sets the
 * final state. Waiters watch the atomic load states and sleep on loadFinished, which is paired
 * with loadMutex. Downloads are refused in the failed status unless the server was reachable
 * recently or answers a new probe.
 */
#include "link/DebugLog.h"
#include "link/TextHelpers.h"
#include "online/ArchiveUnpacker.h"
#include "online/KfxEffect.h"
#include "online/SafeFileName.h"
#include "online/ServerConnection.h"

#include <chrono>
#include <stdexcept>
#include <tuple>

namespace
{
    using Clock = std::chrono::steady_clock;

    // The local file name adds "_", up to 20 digits and ".kf2" to the base name.
    constexpr size_t maxBaseNameBytes = 200;

    // Taken from the steady clock, so only differences between two values mean anything, and
    // changes to the system time do not disturb them.
    int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now().time_since_epoch()).count();
    }
}

void KfxEffect::startLoading()
{
    ServerConnection::getInstance().startLoadingEffect (*this);
}

bool KfxEffect::isLoadFinished() const
{
    // Reads the state once so that both comparisons see the same value. Idle counts as unfinished,
    // so a waiter also waits for a record nobody started.
    const auto state = loadState.load();
    return state == KfxLoadState::loaded || state == KfxLoadState::failed;
}

void KfxEffect::markLoadFailed()
{
    auto state = loadState.load();
    // A failed exchange puts the current state into the local variable, so the loop tests again.
    // If a loader reaches loaded just as a waiter gives up, loaded stays.
    while (state != KfxLoadState::loaded && ! loadState.compare_exchange_weak (state, KfxLoadState::failed))
    {
    }
}

void ServerConnection::startLoadingEffect (KfxEffect& effect)
{
    auto expected = KfxLoadState::idle;
    // When several threads start the same record, one wins the exchange and the others return. A
    // failed record is not idle, so it is not started again here.
    if (! effect.loadState.compare_exchange_strong (expected, KfxLoadState::loading))
        return;

    // Holds the record by reference, so the record must outlive its queued job.
    const auto finished = [this, &effect] (bool dropped)
    {
        if (dropped)
            effect.markLoadFailed();
        // Taking the lock orders this after a waiter's look at the states, so the wake-up is not lost.
        {
            const std::scoped_lock lock (loadMutex);
        }
        loadFinished.notify_all();
    };
    try
    {
        if (loaders.add ([this, &effect, finished]
                         {
                             // The result can be ignored because loadEffect leaves the record
                             // loaded or failed on each return; finished (false) then only wakes
                             // the waiters.
                             loadEffect (&effect);
                             finished (false);
                         },
                         [finished] { finished (true); }))
            return;
    }
    catch (...)
    {
        // Without this a record whose job was never queued would stay in loading, and its waiters
        // would sit until the deadline.
        finished (true);
        throw;
    }
    finished (true); // shutting down
}

void ServerConnection::waitForLoads (const std::vector<KfxEffect*>& effects)
{
    // One deadline covers the whole list, not each record. An empty list returns at once.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timings.effectLoadWaitMs);
    const auto allFinished = [&effects]
    {
        return std::all_of (effects.begin(), effects.end(), [] (const KfxEffect* e) { return e->isLoadFinished(); });
    };

    std::unique_lock lock (loadMutex);
    while (! allFinished())
    {
        if (shuttingDown.load())
            throw JobAbandoned {};
        if (Clock::now() >= deadline)
        {
            for (auto* effect : effects)
                if (! effect->isLoadFinished())
                {
                    debugLog ("WARNING: %s did not finish loading within %d ms",
                              effect->read ([] (const KfxEffectFields& f) { return f.fileName; }).c_str(), timings.effectLoadWaitMs);
                    // It counts as failed (an idle record was never started); a loader that is still
                    // running publishes its content later, under the record's lock.
                    effect->markLoadFailed();
                }
            return;
        }
        // Releases the lock while it sleeps. The time limit makes the loop look at the shutdown
        // flag and the deadline even when no load finishes.
        loadFinished.wait_for (lock, std::chrono::milliseconds (timings.loadPollMs));
    }
}

std::string ServerConnection::getEffectFilePath (const std::string& baseName, uint64_t version) const
{
    if (! isSafeFileName (baseName, maxBaseNameBytes))
        return {};
    // "Amp" with version 12 gives "Amp_12.kf2" in the data folder. No separator is added, so
    // getDataFolder has to return its path with one at the end.
    return getDataFolder() + baseName + "_" + std::to_string (version) + ".kf2";
}

bool ServerConnection::loadEffect (KfxEffect* effect)
{
    if (effect == nullptr)
        return false;

    // The loader works on copies: the record is written once, when the file was read whole.
    const auto [baseName, version, knownPath] = effect->read ([] (const KfxEffectFields& f)
                                                              { return std::tuple { f.getBaseName(), f.version, f.path }; });
    const auto localPath = getEffectFilePath (baseName, version);
    if (localPath.empty())
    {
        reportError ("Invalid effect module name: " + sanitizeUtf8 (baseName));
        effect->markLoadFailed();
        return false;
    }

    const juce::File localFile (juce::String::fromUTF8 (localPath.c_str()));
    // No exception leaves this block: a failure in the download, the unpacking or the reading
    // becomes a failed state.
    try
    {
        auto path = knownPath;
        // The version is part of the name, so a file for version 12 does not serve version 13.
        // With no local file and an archive that yields nothing, the path already in the record is
        // tried.
        if (localFile.existsAsFile())
            path = localPath;
        else
        {
            const auto archiveName = baseName + ".zip";
            const auto archiveBase = lists.getKfxUrl();
            const auto files = downloadAndUnzip (joinUrl (archiveBase.empty() ? urls.effectFolderUrl : archiveBase, archiveName),
                                                 localPath);
            if (files.isEmpty())
                debugLog ("WARNING: no files found in: %s", archiveName.c_str());
            else
                path = files.getLast().getFullPathName().toStdString();
        }
        const auto content = readEffectContent (readEffectBytes (path), *effect, path);
        effect->write ([&content, &path] (KfxEffectFields& fields)
                       {
                           fields.path = path;
                           // apply appends the help, so entries of an earlier load must go first.
                           fields.paramHelp.clear();
                           EffectFile::apply (content, fields);
                       });
        // Set after the fields are written, so whoever sees loaded finds the content in place. The
        // plain store also replaces a failed state set by a waiter that ran out of time.
        effect->loadState = KfxLoadState::loaded;
        return true;
    }
    catch (...)
    {
        // The local path was checked to name a file directly in the data folder.
        if (localFile.getParentDirectory() == dataFolder)
            localFile.deleteFile();
        effect->markLoadFailed();
        return false;
    }
}

bool ServerConnection::serverAnswersNow()
{
    const auto freshMs = timings.monitorPeriodMs + timings.probeTimeoutMs;
    // With a period of 10000 ms and a timeout of 3000 ms, an answer up to 13000 ms old still
    // counts and saves a request.
    if (nowMs() - lastReachableMs.load() <= freshMs)
        return true;
    return probe();
}

bool ServerConnection::probe()
{
    const bool reachable = isServerReachable();
    // A failed probe leaves the time of the last success as it was.
    if (reachable)
        lastReachableMs = nowMs();
    return reachable;
}

juce::Array<juce::File> ServerConnection::downloadAndUnzip (const std::string& url, std::string destination)
{
    // After a failed update the server may still answer: a download is refused only when it does not.
    if (getStatus() == ServerStatus::Failed && ! serverAnswersNow())
        fail ("Unable to download - server is in an error state");
    if (! isHttpAddress (url))
        fail ("Unable to download - no connection");

    const auto answer = HttpGet::fetch (url, requestOptions());
    if (! answer.ok)
    {
        debugLog ("Download failed: %s", answer.error.c_str());
        fail ("Unable to download file: " + sanitizeUtf8 (url));
    }

    // The stream reads the body without copying it, so answer must stay alive until unpack
    // returns.
    juce::MemoryInputStream archive (answer.body, false);
    try
    {
        return ArchiveUnpacker::unpack (archive, sanitizeUtf8 (url), std::move (destination), archiveLimits);
    }
    catch (const std::runtime_error& e)
    {
        // Passes the unpacker's message on through fail, so its errors reach the caller the same
        // way as the download errors above.
        fail (e.what());
    }
}
