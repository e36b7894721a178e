/*
 * Runs downloads one after another on a single worker thread and posts each outcome to the message
 * thread. A job uses this object's members directly, because the destructor waits for it. The
 * posted message can run later than that, so it carries copies and a weak token instead.
 */
#include "library/NewsArchiveDownloads.h"

#include "link/DebugLog.h"

NewsArchiveDownloads::NewsArchiveDownloads (Downloader fetch, juce::File folder)
    : downloader (std::move (fetch)), temporaryFolder (std::move (folder))
{
}

NewsArchiveDownloads::~NewsArchiveDownloads()
{
    // The token goes first, so results already posted call nothing; then queued jobs are dropped
    // and the running one is awaited without a time limit.
    aliveToken.reset();
    jobs.removeAllJobs (true, -1);
}

void NewsArchiveDownloads::start (const juce::String& url, const juce::String& groupName, Downloaded onDownloaded, Failed onFailed)
{
    ++running;
    std::weak_ptr<int> alive = aliveToken;
    jobs.addJob ([this, url, groupName, alive, onDownloaded = std::move (onDownloaded), onFailed = std::move (onFailed)]
    {
        juce::StringArray paths;
        bool ok = false;
        juce::File folder;
        if (temporaryFolder.createDirectory())
        {
            folder = temporaryFolder.getNonexistentChildFile ("news-download", {}, false);
            if (folder.createDirectory())
            {
                try
                {
                    for (const auto& file : downloader (url.toStdString(), folder.getFullPathName().toStdString()))
                        if (file.existsAsFile())
                            paths.add (file.getFullPathName());
                    // Also reached when nothing was unpacked: the success callback must cope with
                    // an empty list.
                    ok = true;
                }
                catch (const std::exception& e)
                {
                    debugLog ("Unable to download %s: %s\n", url.toRawUTF8(), e.what());
                }
            }
        }
        if (! ok && folder == juce::File())
            debugLog ("Unable to download %s: no temporary folder\n", url.toRawUTF8());

        juce::MessageManager::callAsync ([alive, ok, url, groupName, paths, folder, onDownloaded, onFailed]
        {
            if (! alive.expired())
            {
                if (ok)
                    onDownloaded (paths, groupName);
                else
                    onFailed (url);
            }
            // Outside the token check, so the folder goes even when the object has. The callback
            // must be done with the files when it returns.
            if (folder != juce::File())
                folder.deleteRecursively();
        });
        // Counts down once the result is posted, so isIdle() can be true before the callback has
        // run.
        --running;
    });
}
