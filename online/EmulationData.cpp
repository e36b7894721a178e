#include "link/Constants.h"
#include "link/DebugLog.h"
#include "online/ServerConnection.h"
#include "online/ServerListReader.h"

std::future<bool> ServerConnection::DownloadEmulations()
{
    {
        const std::scoped_lock lock (emulationWorkMutex);
        ++emulationWorkRunning;
    }
    try
    {
        return std::async ([this]
                           {
                               const EmulationWorkScope scope { *this };
                               juce::Thread::setCurrentThreadName ("Emulation data");
                               const std::scoped_lock run (emulationRunMutex);
                               return isServerReachable() ? downloadEmulations() : readCachedEmulations();
                           });
    }
    catch (...)
    {
        emulationWorkEnded();
        throw;
    }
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

bool ServerConnection::downloadEmulations()
{
    try
    {
        parseEmulatableModels (downloadText (urls.emulationFolderUrl, ServerConstants::emulationList));
    }
    catch (...)
    {
        return false;
    }

    std::vector<std::future<void>> tasks;
    for (auto* model : emulatableModels.snapshot())
        tasks.push_back (std::async ([this, model]
                                     {
                                         juce::Thread::setCurrentThreadName ("Emulation files");
                                         downloadEmulationFiles (*model);
                                     }));
    for (auto& task : tasks)
        task.wait();
    return true;
}

void ServerConnection::downloadEmulationFiles (EmulatableModel& model)
{
    try
    {
        for (const auto* url : { &model.jpegImage, &model.identityInfo, &model.allPatch })
            downloadFile (*url, true);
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
    if (text.isEmpty())
        throw ServerStatus::Failed;

    auto models = ServerListReader::readEmulatableModels (text);
    if (! models)
        debugLog ("WARNING: Unable to parse emulatable model JSON!");
    // Every model of a fresh reading counts as available again.
    emulatableModels.replace (models ? std::move (*models) : std::vector<EmulatableModel> {},
                              [] (EmulatableModel& kept) { kept.available = true; });
}

void ServerConnection::emulationWorkEnded()
{
    {
        const std::scoped_lock lock (emulationWorkMutex);
        --emulationWorkRunning;
    }
    emulationWorkDone.notify_all();
}

void ServerConnection::waitForEmulationWork()
{
    std::unique_lock lock (emulationWorkMutex);
    if (! emulationWorkDone.wait_for (lock, std::chrono::milliseconds (timings.shutdownWaitMs),
                                      [this] { return emulationWorkRunning == 0; }))
        debugLog ("Emulation data still downloading at shut-down");
}
