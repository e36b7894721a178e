#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// The patch archives that the News page downloads: each on a worker thread, into a folder of its own
// below the temporary folder; what it unpacked is handed to the message thread, and the folder is
// deleted after that. The message thread never waits for a download, except when this object goes
// (it waits for the running one, so no job outlives the folder it writes into).
class NewsArchiveDownloads
{
public:
    // Fetches the archive and unpacks it into the folder; throws on failure.
    using Downloader = std::function<juce::Array<juce::File> (const std::string& url, const std::string& folder)>;
    // Message thread: the unpacked files and the archive's group name.
    using Downloaded = std::function<void (const juce::StringArray& paths, const juce::String& groupName)>;
    // Message thread: the archive could not be fetched or unpacked.
    using Failed = std::function<void (const juce::String& url)>;

    NewsArchiveDownloads (Downloader downloader, juce::File temporaryFolder);
    ~NewsArchiveDownloads();

    // Message thread; returns at once.
    void start (const juce::String& url, const juce::String& groupName, Downloaded onDownloaded, Failed onFailed);

    // Whether no download is queued or running (tests).
    bool isIdle() const { return running.load() == 0; }

private:
    const Downloader downloader;
    const juce::File temporaryFolder;
    // Posted results check it on the message thread: they do nothing once this object has gone.
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
    std::atomic<int> running { 0 };
    juce::ThreadPool jobs { 1 };

    JUCE_DECLARE_NON_COPYABLE (NewsArchiveDownloads)
};
