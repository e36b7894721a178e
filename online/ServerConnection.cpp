/*
 * Fetches texts and files over HTTP into the cache, reads effect files into records, and passes
 * status changes on to listeners. Failures take two forms: the download methods throw a
 * ServerStatus value, while the effect-file methods go through fail, which reports the text and
 * throws a std::runtime_error. A caller that uses both needs a handler for each. Checks come
 * before any change, so a failed download does not overwrite a cached copy and a bad effect file
 * does not touch its record.
 */
#include "online/ServerConnection.h"

#include "link/AppSettings.h"
#include "link/DebugLog.h"
#include "link/TextHelpers.h"
#include "online/EffectFile.h"
#include "online/KfxEffect.h"

#include <stdexcept>

namespace
{
    const juce::String dataFolderName { "TN3" };

    bool isLanguageSettingEnglish()
    {
        auto* settings = getAppSettings()->getUserSettings();
        return settings == nullptr || settings->getValue (SettingsKeys::language, "en") == "en";
    }

    // Text as it is kept: UTF-8 without a byte-order mark, up to its first zero byte, invalid
    // sequences replaced.
    juce::String textFromBody (const juce::MemoryBlock& body)
    {
        const auto* data = static_cast<const char*> (body.getData());
        size_t size = body.getSize();
        // The size test comes first, since a body shorter than 3 bytes must not be compared over
        // 3.
        if (size >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0)
        {
            data += 3;
            size -= 3;
        }
        if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, size)))
            size = static_cast<size_t> (zero - data);
        const auto text = sanitizeUtf8 (std::string (data, size));
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
}

ServerConnection::Config ServerConnection::Config::fromSettings()
{
    return { getServerAddress(), getDefaultDataFolder(), {} };
}

// The loader pool takes its thread count from timings in its member initializer, so timings must
// stay declared before the pools in the class.
ServerConnection::ServerConnection (Config config)
    : urls (ServerUrls::forAddress (config.serverAddress)),
      dataFolder (config.dataFolder),
      cache (config.dataFolder.getChildFile (juce::String (ServerConstants::cacheFolder))),
      timings (config.timings),
      // The setting is read once, here: the settings object is not for loader threads, and a
      // change of language takes effect at the next start.
      isEnglish (config.isEnglish != nullptr ? config.isEnglish
                                             : [english = isLanguageSettingEnglish()] { return english; }),
      effectStore (config.effectStore != nullptr ? *config.effectStore : KfxEffectStore::getInstance())
{
}

// The object is built at the first call, which is when the settings are read; C++ makes that
// initialisation happen once even if several threads call together.
ServerConnection& ServerConnection::getInstance()
{
    static ServerConnection instance (Config::fromSettings());
    return instance;
}

juce::File ServerConnection::getDefaultDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (dataFolderName);
}

// Registers before it reads the status: a change stored before the read shows in getStatus, and a
// later one reaches the listener through setStatus. In the other order a change between the two
// steps would be missed.
bool ServerConnection::addListener (ConnectionListener* listener)
{
    if (! ThreadSafeBroadcaster<ConnectionListener*>::addListener (listener))
        return false;
    listener->serverStatusChanged (getStatus());
    return true;
}

void ServerConnection::setStatus (ServerStatus newStatus)
{
    const auto value = static_cast<int32_t> (newStatus);
    if (status.load() == value)
        return;
    // Stored before the listeners are called, so one that asks getStatus in its callback does not
    // get the old value.
    status.exchange (value);
    call ([newStatus] (ConnectionListener*& listener) { listener->serverStatusChanged (newStatus); });
}

bool ServerConnection::isServerReachable() const
{
    if (! isHttpAddress (urls.effectFolderUrl))
        return false;

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (timings.probeTimeoutMs)
                             .withNumRedirectsToFollow (timings.probeMaxRedirects);
    // The stream is dropped at once; only whether it opened matters, and nothing is read from it.
    return juce::URL (juce::String::fromUTF8 (urls.effectFolderUrl.c_str())).createInputStream (options) != nullptr;
}

// Adds no separator: the base must bring its own trailing slash, as "a/" and "b" give "a/b" but
// "a" and "b" give "ab".
std::string ServerConnection::joinUrl (const std::string& baseUrl, const std::string& fileName)
{
    return baseUrl + fileName;
}

HttpGet::Options ServerConnection::requestOptions (HttpGet::CancelToken* cancel) const
{
    // The values are matched to the fields of HttpGet::Options by position, so their order here
    // must follow that struct.
    return { timings.requestTimeoutMs, timings.requestDeadlineMs, timings.requestMaxRedirects, timings.maxDownloadBytes, cancel };
}

juce::String ServerConnection::downloadText (const std::string& baseUrl, const std::string& fileName, HttpGet::CancelToken* cancel)
{
    const auto url = joinUrl (baseUrl, fileName);
    const auto answer = HttpGet::fetch (url, requestOptions (cancel));
    if (! answer.ok)
    {
        debugLog ("Download failed: %s", answer.error.c_str());
        throw ServerStatus::Failed;
    }

    auto text = textFromBody (answer.body);
    if (text.isEmpty())
    {
        debugLog ("Download gave no text: %s", url.c_str());
        throw ServerStatus::Failed;
    }
    // Reached only with usable text. What is cached is the cleaned text, not the raw body, so a
    // later read of the cache starts from the same text as the caller here.
    cache.save (fileName, text);
    return text;
}

void ServerConnection::downloadFile (const std::string& url, bool skipIfCached, HttpGet::CancelToken* cancel)
{
    const auto key = fileNameFromPath (url);
    // Checked before the cache is asked, because the key, which comes from the URL, names the
    // cache entry for both the lookup and the save.
    if (! isHttpAddress (url) || ! CacheFolder::isValidKey (key))
    {
        debugLog ("Download refused: %s", sanitizeUtf8 (url).c_str());
        throw ServerStatus::Failed;
    }
    if (skipIfCached && cache.exists (key))
        return;

    const auto answer = HttpGet::fetch (url, requestOptions (cancel));
    if (! answer.ok)
    {
        debugLog ("Download failed: %s", answer.error.c_str());
        throw ServerStatus::Failed;
    }
    cache.save (key, answer.body);
}

std::string ServerConnection::getDataFolder() const
{
    return (dataFolder.getFullPathName() + juce::File::getSeparatorString()).toStdString();
}

bool ServerConnection::IsEnglish() const
{
    return isEnglish();
}

// Does not return, so callers need no else branch and may use a value right after the check that
// guards it.
void ServerConnection::fail (const std::string& text)
{
    reportError (text);
    throw std::runtime_error (text);
}

EffectFile::Content ServerConnection::readEffectContent (const juce::MemoryBlock& bytes, const KfxEffect& effect,
                                                         const std::string& path)
{
    // Both fields are taken in one read call, so the name and the expected id come from the same
    // state of the record.
    const auto [fileName, expectedId] = effect.read ([] (const KfxEffectFields& f) { return std::pair { f.fileName, f.expectedId }; });
    auto read = EffectFile::read (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize(), IsEnglish());
    if (! read.content)
    {
        debugLog ("Effect file %s: %s", path.c_str(), read.problem.c_str());
        fail ("Invalid KFX file: " + path + " (" + fileName + ")");
    }
    // An expected id of 0 means that none is known, and the file's own id is then accepted as it
    // is.
    if (expectedId != 0 && expectedId != read.content->effectId)
        fail ("Invalid KFX effect ID of " + fileName);
    return std::move (*read.content);
}

juce::MemoryBlock ServerConnection::readEffectBytes (const std::string& path)
{
    const auto name = juce::String::fromUTF8 (path.c_str());
    // The path is tested as text first, because juce::File expects an absolute path.
    if (! juce::File::isAbsolutePath (name) || ! juce::File (name).existsAsFile())
        fail ("KFX file: " + path + " - cannot be read!");
    const juce::File file (name);
    // Tested before the read, so an oversized file is never loaded into memory.
    if (file.getSize() > EffectFile::maxFileBytes)
        fail ("KFX file: " + path + " - too large!");

    juce::MemoryBlock bytes;
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        fail ("KFX file: " + path + " - cannot be read!");
    stream.readIntoMemoryBlock (bytes);
    if (bytes.isEmpty())
        fail ("KFX file: " + path + " - zero length!");
    return bytes;
}

void ServerConnection::parseEffectFile (const juce::MemoryBlock& bytes, KfxEffect* effect)
{
    if (effect == nullptr)
        fail ("Invalid KFX file: no record");

    // The whole file is decoded into a separate object first. A failure throws here, before the
    // write below, which is what leaves the record unchanged.
    const auto content = readEffectContent (bytes, *effect, effect->read ([] (const KfxEffectFields& f) { return f.path; }));
    effect->write ([&content] (KfxEffectFields& fields) { EffectFile::apply (content, fields); });
    // Set last, so that the record does not count as loaded before its fields are filled.
    effect->loadState = KfxLoadState::loaded;
}

void ServerConnection::readEffectFile (KfxEffect* effect)
{
    // parseEffectFile has its own null check, but the path is read from the record before that
    // call.
    if (effect == nullptr)
        fail ("KFX file: no record");
    parseEffectFile (readEffectBytes (effect->read ([] (const KfxEffectFields& f) { return f.path; })), effect);
}
