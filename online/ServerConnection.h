#pragma once

#include "link/Constants.h"
#include "link/ErrorReporter.h"
#include "link/ThreadSafeBroadcaster.h"
#include "online/Cache.h"
#include "online/ConnectionListener.h"
#include "online/HttpGet.h"
#include "online/ServerStatus.h"
#include "online/ServerTimings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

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
    juce::String downloadText (const std::string& baseUrl, const std::string& fileName);
    static std::string joinUrl (const std::string& baseUrl, const std::string& fileName);

    // The bytes of the URL, kept in the cache under the URL's last component. With skipIfCached, a
    // file that is in the cache already is not requested again. Throws ServerStatus::Failed when the
    // URL is not http(s), its last component is no valid cache key, or the answer fails.
    void downloadFile (const std::string& url, bool skipIfCached);

    // The data folder's full path with a trailing separator.
    std::string getDataFolder() const;
    const CacheFolder& getCache() const { return cache; }
    const ServerUrls& getUrls() const { return urls; }
    const ServerTimings& getTimings() const { return timings; }

    // Whether the interface language is English: every listener may overwrite "en" in turn
    // (getLanguage); true when the text is then exactly "en".
    bool IsEnglish();

    // Reads a whole effect-module file into the record. A bad file is reported, throws a
    // std::runtime_error with the same text and leaves the record as it was.
    void parseEffectFile (const juce::MemoryBlock& bytes, KfxEffect* effect);
    // Reads the file named by the record's path and parses it; failures as above.
    void readEffectFile (KfxEffect* effect);

    // The effect-archive base URL: the "kfx_url" of the effect-module list; empty until a list was
    // processed.
    std::string kfxUrl;

protected:
    // Stores the status and tells the listeners, when it differs from the stored one.
    void setStatus (ServerStatus newStatus);

private:
    HttpGet::Options requestOptions() const;
    [[noreturn]] void fail (const std::string& text);

    std::atomic<int32_t> status { static_cast<int32_t> (ServerStatus::Initial) };
    const ServerUrls urls;
    const juce::File dataFolder;
    const CacheFolder cache;
    const ServerTimings timings;
};
