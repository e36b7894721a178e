#pragma once

#include "link/Constants.h"
#include "link/ErrorReporter.h"
#include "link/ThreadSafeBroadcaster.h"
#include "link/WaitableEvent.h"
#include "online/ArchiveUnpacker.h"
#include "online/Cache.h"
#include "online/ConnectionListener.h"
#include "online/EffectFile.h"
#include "online/EmulationDownload.h"
#include "online/HttpGet.h"
#include "online/ServerLists.h"
#include "online/ServerRecords.h"
#include "online/ServerStatus.h"
#include "online/ServerTimings.h"
#include "online/StableRecordList.h"
#include "online/WorkerPool.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct KfxEffect;

// The program's one client of the download server: the connection status and its listeners, the
// reachability probe, the downloads (which keep what they fetch in the cache), the data folder and
// the interface language, and the reading of effect-module files.
//
// One object serves the process (getInstance); a test builds its own with the server's address, the
// data folder and the timings it wants.
class ServerConnection : public ErrorReporter, public ThreadSafeBroadcaster<ConnectionListener*>
{
public:
    struct Config
    {
        std::string serverAddress;  // scheme and host, e.g. "http://127.0.0.1:8080"
        juce::File dataFolder;      // holds the cache folder and the local effect-module files
        ServerTimings timings;
        KfxEffectStore* effectStore = nullptr; // null: the process-wide store
        // Whether the interface is English (effect descriptions and help then come from the English
        // chunks, the news from the English list); null: the "language" setting is exactly "en" (or
        // not set).
        std::function<bool()> isEnglish = {};

        // The server address from the settings and the default data folder.
        static Config fromSettings();
    };

    explicit ServerConnection (Config config);
    ~ServerConnection() override;

    static ServerConnection& getInstance();

    // "TN3" in the user's application-data folder (~/.config on Linux).
    static juce::File getDefaultDataFolder();

    // Adds the listener and tells it the current status at once, on the calling thread; false,
    // telling nothing, when it was registered already.
    bool addListener (ConnectionListener* listener) override;

    ServerStatus getStatus() const { return static_cast<ServerStatus> (status.load()); }

    // Whether a GET of the effect folder opens a stream within the probe's time-out (whatever the
    // status code).
    bool isServerReachable() const;

    // The text of baseUrl + fileName, kept in the cache under fileName. Throws ServerStatus::Failed
    // when the answer fails (see HttpGet) or holds no text; the cached copy then stays as it was.
    juce::String downloadText (const std::string& baseUrl, const std::string& fileName, HttpGet::CancelToken* cancel = nullptr);
    static std::string joinUrl (const std::string& baseUrl, const std::string& fileName);

    // The bytes of the URL, kept in the cache under the URL's last component. With skipIfCached, a
    // file that is in the cache already is not requested again. Throws ServerStatus::Failed when the
    // URL is not http(s), its last component is no valid cache key, or the answer fails.
    void downloadFile (const std::string& url, bool skipIfCached, HttpGet::CancelToken* cancel = nullptr);

    // The data folder's full path with a trailing separator.
    std::string getDataFolder() const;
    const CacheFolder& getCache() const { return cache; }
    const ServerUrls& getUrls() const { return urls; }
    const ServerTimings& getTimings() const { return timings; }

    // Whether the interface language is English, as the configuration says.
    bool IsEnglish() const;

    // Reads a whole effect-module file into the record. A bad file is reported, throws a
    // std::runtime_error with the same text and leaves the record as it was.
    void parseEffectFile (const juce::MemoryBlock& bytes, KfxEffect* effect);
    // Reads the file named by the record's path and parses it; failures as above.
    void readEffectFile (KfxEffect* effect);

    // Watching the server (ServerMonitor.cpp). start begins probing on a monitor thread: a first
    // probe that fails starts a cache reader, and every change to reachable starts an update from the
    // server (jobs run one at a time). stop ends the monitor promptly, also during a probe; running
    // jobs go on until the object is destroyed.
    void start();
    void stop();

    // The server's lists (ServerLists.cpp). Each reads a list's text into records and tells the
    // listeners when notify is set; an empty text throws ServerStatus::Failed and changes nothing.
    // processServerInfo returns once every listed module has loaded, failed or outlasted
    // ServerTimings::effectLoadWaitMs (it then counts as failed).
    void processAppVersion (juce::String text, bool notify);
    void processModelVersion (juce::String text, bool notify);
    void processServerInfo (juce::String text, bool notify);
    void processNewsInfo (juce::String text, bool notify);

    // Lookups, from any thread. A ServerModelInfo handed out stays valid, unchanged, for the life of
    // this object; a refresh of the list puts a new record in its place when the model changed.
    AppVersionInfo getAppVersionInfo() const;
    std::string getModelVersion (uint32_t modelId) const;
    ServerModelInfo* findModelByName (const std::string& modelName) const;
    ServerModelInfo* findModelById (uint32_t modelId) const;
    std::vector<ServerModelInfo*> getServerModels() const;
    const ServerLists& getLists() const { return lists; }
    // The effect-archive base URL: the "kfx_url" of the effect-module list; empty until a list was
    // processed.
    std::string getKfxUrl() const { return lists.getKfxUrl(); }

    // Emulation data (EmulationData.cpp): the emulatable-model list and each model's three files, from
    // the server or, when it cannot be reached, the cached list; the result tells whether a list was
    // read. One task on the emulation thread of this object does it all, one download after another;
    // a download still running when the object goes is cancelled and joined. Records handed out stay
    // valid for the life of this object.
    EmulationDownload DownloadEmulations();
    std::vector<EmulatableModel*> getAvailableEmulations() const;
    EmulatableModel* findEmulatableModel (uint32_t modelId) const;

    // Effect loading (EffectLoading.cpp). The local file of a module: the data folder, the base name,
    // "_", the version and ".kf2"; empty for a base name that is no safe file name.
    std::string getEffectFilePath (const std::string& baseName, uint64_t version) const;
    // Makes the record's file available (the local copy, else the downloaded archive) and reads it;
    // false, with the record failed and its local copy deleted, after a failure.
    bool loadEffect (KfxEffect* effect);
    // The content of an effect file's bytes, checked against the record's expected id; path names the
    // file in the failure texts. Reports and throws a std::runtime_error for a bad file.
    EffectFile::Content readEffectContent (const juce::MemoryBlock& bytes, const KfxEffect& effect, const std::string& path);
    // The bytes of a local effect file; throws for a missing, empty or oversized one.
    juce::MemoryBlock readEffectBytes (const std::string& path);
    // Fetches the archive and writes its entries (see ArchiveUnpacker): one entry to the destination
    // (or into it, when it is a folder), several into the destination folder. Reports and throws a
    // std::runtime_error on failure.
    juce::Array<juce::File> downloadAndUnzip (const std::string& url, std::string destination);
    // Queues loadEffect of an idle record on this object's loader threads.
    void startLoadingEffect (KfxEffect& effect);

protected:
    // Stores the status and tells the listeners, when it differs from the stored one.
    void setStatus (ServerStatus newStatus);

private:
    HttpGet::Options requestOptions (HttpGet::CancelToken* cancel = nullptr) const;
    [[noreturn]] void fail (const std::string& text);

    std::atomic<int32_t> status { static_cast<int32_t> (ServerStatus::Initial) };
    const ServerUrls urls;
    const juce::File dataFolder;
    const CacheFolder cache;
    const ServerTimings timings;
    const std::function<bool()> isEnglish;

    // Ends a job's remaining steps when the object is being destroyed.
    struct JobAbandoned {};

    void monitorConnection();
    std::optional<bool> probeUnlessStopped(); // nothing when stop came first
    bool probe();
    bool serverAnswersNow();
    void startUpdateThread();
    void startCacheReader();
    void startJob (std::atomic<bool>& pending, std::function<void()> job);
    void updateFromServer();
    void readCachedFiles();
    void checkNotShuttingDown() const;
    void waitForLoads (const std::vector<KfxEffect*>& effects);
    bool downloadEmulations (HttpGet::CancelToken& cancel);
    bool readCachedEmulations();
    void parseEmulatableModels (juce::String text);
    void downloadEmulationFiles (EmulatableModel& model, HttpGet::CancelToken& cancel);
    void cancelEmulationDownloads();

    KfxEffectStore& effectStore;
    const ArchiveUnpacker::Limits archiveLimits;
    ServerLists lists;
    StableRecordList<EmulatableModel> emulatableModels;

    WaitableEvent stopEvent;
    std::atomic<bool> stopRequested { false };
    std::thread monitorThread;
    std::mutex probeMutex;
    std::condition_variable probeAnswered;
    std::thread probeThread;
    std::atomic<int64_t> lastReachableMs { std::numeric_limits<int64_t>::min() / 2 };

    std::atomic<bool> shuttingDown { false };
    std::atomic<bool> updatePending { false };
    std::atomic<bool> cacheReadPending { false };
    std::mutex loadMutex;
    std::condition_variable loadFinished;

    std::mutex emulationMutex;
    std::vector<std::weak_ptr<EmulationDownload::State>> emulationDownloads; // guarded by emulationMutex

    WorkerPool jobs { "Server update", 1 };
    WorkerPool emulationWork { "Emulation data", 1 };
    WorkerPool loaders { "Effect loader", timings.maxParallelLoads };
};
