/*
 * Reads the list of emulatable models and their files in a background job and answers queries from
 * the models held. DownloadEmulations returns a handle whose state the job finishes, while
 * emulationDownloads keeps weak pointers to the states for cancelling. A reachable server supplies
 * the list, else the cache does, and both ways go through parseEmulatableModels, which replaces
 * the models.
 */
#include "link/Constants.h"
#include "link/DebugLog.h"
#include "online/ServerConnection.h"
#include "online/ServerListReader.h"

EmulationDownload ServerConnection::DownloadEmulations()
{
    auto state = std::make_shared<EmulationDownload::State>();
    {
        const std::scoped_lock lock (emulationMutex);
        // States whose handle and job are both gone are dropped here, so the vector does not grow
        // with each download.
        std::erase_if (emulationDownloads, [] (const std::weak_ptr<EmulationDownload::State>& d) { return d.expired(); });
        emulationDownloads.push_back (state);
        // Checked under the mutex that cancelEmulationDownloads takes too: a state added before
        // its sweep is found there, and one added after it is cancelled here, provided
        // shuttingDown was set before the sweep.
        if (shuttingDown.load())
            state->cancel.cancel();
    }

    // The job keeps the state alive; a dropped job (shut-down) counts as no list read.
    const bool queued = emulationWork.add ([this, state]
                                           {
                                               bool listRead = false;
                                               try
                                               {
                                                   listRead = ! state->cancel.isCancelled()
                                                              && (isServerReachable() ? downloadEmulations (state->cancel)
                                                                                      : readCachedEmulations());
                                               }
                                               catch (...)
                                               {
                                                   state->finish (false);
                                                   throw;
                                               }
                                               state->finish (listRead);
                                           },
                                           [state] { state->finish (false); });
    // finish keeps the first result, so this changes nothing if the drop callback has already run.
    if (! queued)
        state->finish (false);
    return EmulationDownload (state);
}

void ServerConnection::cancelEmulationDownloads()
{
    const std::scoped_lock lock (emulationMutex);
    for (const auto& download : emulationDownloads)
        if (const auto state = download.lock())
            state->cancel.cancel();
}

std::vector<EmulatableModel*> ServerConnection::getAvailableEmulations() const
{
    auto models = emulatableModels.snapshot();
    std::erase_if (models, [] (const EmulatableModel* model) { return ! model->available.load(); });
    return models;
}

EmulatableModel* ServerConnection::findEmulatableModel (uint32_t modelId) const
{
    return emulatableModels.findFirst ([modelId] (const EmulatableModel& model) { return model.modelId == modelId; });
}

// False means that the list could not be fetched or was empty. Models whose files fail turn
// unavailable, but the result stays true.
bool ServerConnection::downloadEmulations (HttpGet::CancelToken& cancel)
{
    try
    {
        parseEmulatableModels (downloadText (urls.emulationFolderUrl, ServerConstants::emulationList, &cancel));
    }
    catch (...)
    {
        return false;
    }

    // One model after another; a cancelled download leaves the rest unavailable.
    for (auto* model : emulatableModels.snapshot())
        downloadEmulationFiles (*model, cancel);
    return true;
}

void ServerConnection::downloadEmulationFiles (EmulatableModel& model, HttpGet::CancelToken& cancel)
{
    try
    {
        // The first file that throws ends the loop, so one missing file makes the model
        // unavailable, without stopping the models after it.
        for (const auto* url : { &model.jpegImage, &model.identityInfo, &model.allPatch })
            downloadFile (*url, true, &cancel);
    }
    catch (...)
    {
        model.available = false;
    }
}

bool ServerConnection::readCachedEmulations()
{
    try
    {
        parseEmulatableModels (cache.load (ServerConstants::emulationList));
        return true;
    }
    catch (...)
    {
        debugLog ("Unable to read cached emulations.");
        return false;
    }
}

void ServerConnection::parseEmulatableModels (juce::String text)
{
    // Both callers turn this throw into false and the previous models stay. Text that is present
    // but cannot be parsed replaces them with an empty list and still counts as read.
    if (text.isEmpty())
        throw ServerStatus::Failed;

    auto models = ServerListReader::readEmulatableModels (text);
    if (! models)
        debugLog ("WARNING: Unable to parse emulatable model JSON!");
    // Every model of a fresh reading counts as available again.
    emulatableModels.replace (models ? std::move (*models) : std::vector<EmulatableModel> {},
                              [] (EmulatableModel& kept) { kept.available = true; });
}
