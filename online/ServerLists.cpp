/*
 * Turns the texts of the server's lists into records, keeps the latest of them and tells the
 * listeners. Each process method reads a downloaded or cached text through ServerListReader,
 * stores the result in lists and calls the listeners last, so that they find the new records in
 * place. News is not stored but goes straight to the listeners. Version records and the archive
 * address are handed out as copies made under one mutex, models as pointers that outlive a
 * refresh.
 */
#include "online/ServerLists.h"

#include "link/Constants.h"
#include "link/DebugLog.h"
#include "link/TextHelpers.h"
#include "online/ServerConnection.h"
#include "online/ServerListReader.h"

#include <algorithm>

namespace
{
    // Writes a record's field only when it changes, so that reading the same list again leaves the
    // records as they are.
    template <typename Field>
    void update (Field& field, const Field& value)
    {
        if (field != value)
            field = value;
    }

    void throwWhenEmpty (const juce::String& text)
    {
        // The throw comes before any list is touched, so the records of an earlier reading survive
        // an empty text. updateFromServer and readCachedFiles catch the value.
        if (text.isEmpty())
            throw ServerStatus::Failed;
    }

    // Reads a version list and hands its records (none when the text holds no list) to keep;
    // returns whether there is a record to announce.
    template <typename Read, typename Keep>
    bool readVersionList (const juce::String& text, Read read, Keep keep, const char* warning)
    {
        throwWhenEmpty (text);
        auto versions = read (text);
        if (! versions)
            debugLog ("%s", warning);
        // Taken before the next line moves the records out, after which the vector could no longer
        // tell whether there were any.
        const bool any = versions && ! versions->empty();
        // A text that holds no list still reaches keep, as an empty vector, so it clears the
        // stored records instead of leaving older ones.
        keep (versions ? std::move (*versions) : typename decltype (versions)::value_type {});
        return any;
    }
}

// StableRecordList::replace uses this to choose between keeping a listed record and adding the
// fresh one. A model that matches in every field keeps its address across a refresh; if only
// jpegImage differs, the fresh record is listed and the old one set aside.
bool ServerModelInfo::sameAs (const ServerModelInfo& other) const
{
    return modelId == other.modelId && modelName == other.modelName && jpegImage == other.jpegImage
           && editor == other.editor && patch == other.patch && effects.snapshot() == other.effects.snapshot()
           && compatibilityA == other.compatibilityA && compatibilityB == other.compatibilityB;
}

void ServerLists::setAppVersions (std::vector<AppVersionInfo> versions)
{
    const std::scoped_lock lock (mutex);
    appVersions = std::move (versions);
}

std::vector<AppVersionInfo> ServerLists::getAppVersions() const
{
    const std::scoped_lock lock (mutex);
    return appVersions;
}

AppVersionInfo ServerLists::getAppVersionInfo (const std::string& appName) const
{
    const std::scoped_lock lock (mutex);
    // The fallback to front() below needs at least one record, so an empty list is answered first.
    if (appVersions.empty())
        return {};
    const auto found = std::find_if (appVersions.begin(), appVersions.end(),
                                     [&appName] (const AppVersionInfo& info) { return info.appName == appName; });
    return found != appVersions.end() ? *found : appVersions.front();
}

void ServerLists::setModelVersions (std::vector<ModelVersionInfo> versions)
{
    const std::scoped_lock lock (mutex);
    modelVersions = std::move (versions);
}

std::vector<ModelVersionInfo> ServerLists::getModelVersions() const
{
    const std::scoped_lock lock (mutex);
    return modelVersions;
}

std::string ServerLists::getModelVersion (uint32_t modelId) const
{
    const std::scoped_lock lock (mutex);
    for (const auto& info : modelVersions)
        if (info.modelId == modelId)
            return info.modelVersion;
    return {};
}

void ServerLists::setKfxUrl (std::string url)
{
    const std::scoped_lock lock (mutex);
    kfxUrl = std::move (url);
}

std::string ServerLists::getKfxUrl() const
{
    const std::scoped_lock lock (mutex);
    return kfxUrl;
}

void ServerConnection::processAppVersion (juce::String text, bool notify)
{
    const bool any = readVersionList (text, ServerListReader::readAppVersions,
                                      [this] (std::vector<AppVersionInfo> v) { lists.setAppVersions (std::move (v)); },
                                      "WARNING: Unable to parse app version JSON!");
    if (notify && any)
        call ([] (ConnectionListener*& listener) { listener->appVersionReceived(); });
}

void ServerConnection::processModelVersion (juce::String text, bool notify)
{
    const bool any = readVersionList (text, ServerListReader::readModelVersions,
                                      [this] (std::vector<ModelVersionInfo> v) { lists.setModelVersions (std::move (v)); },
                                      "WARNING: Unable to parse model version JSON!");
    if (notify && any)
        call ([] (ConnectionListener*& listener) { listener->modelVersionReceived(); });
}

// Starts the loads while it builds the fresh records, then lists the models, waits and announces.
// A text that yields no models empties the current list and is announced all the same.
void ServerConnection::processServerInfo (juce::String text, bool notify)
{
    throwWhenEmpty (text);
    const auto content = ServerListReader::readEffectList (text);

    // The loaders read the archive address, so it is in place before the first of them starts.
    lists.setKfxUrl (content.kfxUrl);

    std::vector<ServerModelInfo> fresh;
    // Gathers the modules of all models for the single wait at the end. The pointers survive the
    // move of info into fresh, since the records belong to the effect store.
    std::vector<KfxEffect*> listed;
    for (const auto& model : content.models)
    {
        ServerModelInfo info (effectStore);
        info.modelId = model.modelId;
        info.modelName = model.modelName;
        info.jpegImage = model.jpegImage;
        info.editor = model.editor;
        info.patch = model.patch;

        for (const auto& entry : model.effects)
        {
            auto* effect = info.effects.findOrCreate (entry.fileName, 0);
            const auto version = versionToNumber (juce::String::fromUTF8 (entry.versionText.c_str()));
            // Version and file name follow the list, so an empty version text overwrites an older
            // one, but a missing type or title leaves expectedId or displayName as it is. The
            // fields are written before startLoadingEffect, so that the load begins with this
            // list's values.
            effect->write ([&entry, version] (KfxEffectFields& fields)
                           {
                               update (fields.version, version);
                               update (fields.versionText, entry.versionText);
                               update (fields.fileName, entry.fileName);
                               if (entry.typeId)
                                   update (fields.expectedId, *entry.typeId);
                               if (! entry.title.empty())
                                   update (fields.displayName, entry.title);
                           });
            startLoadingEffect (*effect);
            listed.push_back (effect);
        }
        debugLog ("Processing data for model %s [0x%X]", model.modelName.c_str(), model.modelId);
        fresh.push_back (std::move (info));
    }
    // Listed before the wait, so the models can be looked up while their modules still load; the
    // listeners hear of them only afterwards.
    lists.models.replace (std::move (fresh));

    waitForLoads (listed);
    if (notify)
        call ([] (ConnectionListener*& listener) { listener->serverInfoReceived(); });
}

void ServerConnection::processNewsInfo (juce::String text, bool notify)
{
    throwWhenEmpty (text);
    const auto root = ServerListReader::readNews (text);
    if (notify)
        call ([root] (ConnectionListener*& listener) { listener->newsInfoReceived (root); });
}

AppVersionInfo ServerConnection::getAppVersionInfo() const
{
    return lists.getAppVersionInfo (ServerConstants::appName);
}

std::string ServerConnection::getModelVersion (uint32_t modelId) const
{
    return lists.getModelVersion (modelId);
}

// Gives null when no current model matches and the first in list order when several do. The
// pointer stays good after a refresh but may then show a record that has been set aside, so newer
// data needs a new look-up.
ServerModelInfo* ServerConnection::findModelByName (const std::string& name) const
{
    return lists.models.findFirst ([&name] (const ServerModelInfo& model) { return model.modelName == name; });
}

ServerModelInfo* ServerConnection::findModelById (uint32_t modelId) const
{
    return lists.models.findFirst ([modelId] (const ServerModelInfo& model) { return model.modelId == modelId; });
}

std::vector<ServerModelInfo*> ServerConnection::getServerModels() const
{
    return lists.models.snapshot();
}
