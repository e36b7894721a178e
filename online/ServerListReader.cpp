/*
 * Turns the server's JSON lists into records, and the news list into a tree for display. Each
 * reader parses the text through SafeJson and picks values by key with the small accessors, which
 * give an empty text, false or null for a missing key. Text that cannot be parsed becomes a void
 * value and takes the same path, so no reader needs a separate error branch. The outcomes differ:
 * the version and emulation readers return nothing when their array is missing, whereas
 * readEffectList and readNews return an empty result.
 */
#include "online/ServerListReader.h"

#include "link/DebugLog.h"
#include "online/SafeJson.h"

#include <cerrno>
#include <cstdlib>

namespace
{
    // The keys are case-sensitive and must match the server's spelling exactly. name and url serve
    // twice, as JSON keys and as properties of the news tree.
    const juce::Identifier apps { "apps" }, models { "models" }, effects { "effects" };
    const juce::Identifier appName { "appName" }, appVersionWin { "appVersionWin" }, appVersionMac { "appVersionMac" };
    const juce::Identifier modelId { "modelId" }, modelVersion { "modelVersion" }, modelName { "modelName" };
    const juce::Identifier jpegImage { "jpegImage" }, editor { "editor" }, patch { "patch" }, kfxUrl { "kfx_url" };
    const juce::Identifier fileName { "fileName" }, typeName { "typename" }, version { "version" }, type { "type" };
    const juce::Identifier identityInfo { "identityInfo" }, allPatch { "allPatch" };
    const juce::Identifier latestUpdate { "LatestUpdate" }, creatorPatches { "CreatorPatches" }, factoryPatches { "FactoryPatches" };
    const juce::Identifier date { "date" }, url { "url" }, name { "name" };

    // News tree types and properties, as the News page reads them.
    const juce::Identifier rootType { "root" }, modelTreeType { "ModelTree" }, latestUpdateType { "LatestUpdate" };
    const juce::Identifier updateDateType { "UpdateDate" }, patchesTreeType { "CreatorPatchesTree" }, patchType { "Patch" };
    const juce::Identifier modelIdProperty { "modelid" }, defaultUrlProperty { "defaultUrl" };

    juce::String toJuce (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    // strtoull / strtoll in base 16 on the text; nothing when no digit was read or it overflowed.
    template <typename Converter>
    std::optional<uint32_t> convertHex (const std::string& text, Converter convert)
    {
        const char* begin = text.c_str();
        char* end = nullptr;
        // The converters set errno on overflow but do not clear it on success, so an old ERANGE
        // would make a good number look bad.
        errno = 0;
        const auto value = convert (begin, &end, 16);
        // Only the start has to be a number: "12zz" gives 0x12, while "zz" moves end nowhere and
        // gives nothing. A "0x" prefix is accepted in base 16.
        if (end == begin || errno == ERANGE)
            return std::nullopt;
        // Overflow is judged at 64 bits, then the low 32 are kept: "100000001" gives 1, and "-1"
        // gives 0xFFFFFFFF.
        return static_cast<uint32_t> (static_cast<uint64_t> (value) & 0xFFFFFFFFu);
    }

    // The records of the array under the key, each made by readEntry (which may leave an entry out);
    // nothing when the text holds no such array.
    template <typename Record, typename Reader>
    std::optional<std::vector<Record>> readEntries (const juce::String& text, const juce::Identifier& key, Reader readEntry)
    {
        // Must stay alive through the loop, since entries points into the array that this value
        // holds.
        const auto json = ServerListReader::parse (text);
        const auto* entries = ServerListReader::arrayOf (json, key);
        // A missing array and an empty one are told apart: the first gives nothing, the second an
        // empty vector.
        if (entries == nullptr)
            return std::nullopt;

        std::vector<Record> result;
        for (const auto& entry : *entries)
            if (auto record = readEntry (entry))
                result.push_back (std::move (*record));
        return result;
    }

    // Adds one titled group below the model, with a child for each entry in the list's order. An
    // empty array still gives the group, without children. The null arguments mean that no undo
    // manager records the changes.
    void appendPatches (juce::ValueTree& model, const juce::Array<juce::var>& entries, const juce::String& title)
    {
        juce::ValueTree node (patchesTreeType);
        node.setProperty (name, title, nullptr);
        for (const auto& entry : entries)
        {
            juce::ValueTree item (patchType);
            item.setProperty (name, toJuce (ServerListReader::textOf (entry, name)), nullptr);
            item.setProperty (url, toJuce (ServerListReader::textOf (entry, url)), nullptr);
            node.appendChild (item, nullptr);
        }
        model.appendChild (node, nullptr);
    }
}

namespace ServerListReader
{
    juce::var parse (const juce::String& text)
    {
        return SafeJson::parse (text, maxJsonNesting);
    }

    // A JSON number is turned into its decimal text, which matters for the hex readers below: the
    // number 10 becomes "10" and is then read as 0x10, which is 16. A missing key gives an empty
    // text.
    std::string textOf (const juce::var& object, const juce::Identifier& key)
    {
        return object[key].toString().toStdString();
    }

    // The pointer is borrowed from the object, so it may be used only while the caller keeps that
    // object. Null when the key is missing or its value is not an array.
    const juce::Array<juce::var>* arrayOf (const juce::var& object, const juce::Identifier& key)
    {
        return object[key].getArray();
    }

    // A missing key counts as false.
    bool flagOf (const juce::var& object, const juce::Identifier& key)
    {
        return static_cast<bool> (object[key]);
    }

    // Takes the full unsigned 64-bit range before the cut to 32 bits, so "FFFFFFFFFFFFFFFF" gives
    // 0xFFFFFFFF. An empty or missing text gives nothing, which the list readers use to leave the
    // entry out.
    std::optional<uint32_t> hexIdOf (const juce::var& object, const juce::Identifier& key)
    {
        return convertHex (textOf (object, key), [] (const char* s, char** e, int b) { return std::strtoull (s, e, b); });
    }

    // Differs from hexIdOf only in its range: "FFFFFFFF" and "-1" both give 0xFFFFFFFF, but a text
    // above "7FFFFFFFFFFFFFFF" overflows and gives nothing.
    std::optional<uint32_t> signedHexOf (const juce::var& object, const juce::Identifier& key)
    {
        return convertHex (textOf (object, key), [] (const char* s, char** e, int b) { return std::strtoll (s, e, b); });
    }

    // Leaves no entry out: one that lacks a key stays in the list with an empty text for it.
    std::optional<std::vector<AppVersionInfo>> readAppVersions (const juce::String& text)
    {
        return readEntries<AppVersionInfo> (text, apps, [] (const juce::var& entry) -> std::optional<AppVersionInfo>
                                            { return AppVersionInfo { textOf (entry, appName), textOf (entry, appVersionWin),
                                                                      textOf (entry, appVersionMac) }; });
    }

    std::optional<std::vector<ModelVersionInfo>> readModelVersions (const juce::String& text)
    {
        return readEntries<ModelVersionInfo> (text, models, [] (const juce::var& entry) -> std::optional<ModelVersionInfo>
                                              {
                                                  // The id is the one required value. An entry without
                                                  // a readable one is dropped and the rest of the list
                                                  // still loads; a missing version only gives an empty
                                                  // text.
                                                  const auto id = hexIdOf (entry, modelId);
                                                  if (! id)
                                                      return std::nullopt;
                                                  return ModelVersionInfo { *id, textOf (entry, modelVersion) };
                                              });
    }

    // Drops entries without a readable id, as readModelVersions does. Missing file names are kept
    // as empty texts, so whoever uses a record has to expect them.
    std::optional<std::vector<EmulatableModel>> readEmulatableModels (const juce::String& text)
    {
        return readEntries<EmulatableModel> (text, models, [] (const juce::var& entry) -> std::optional<EmulatableModel>
                                             {
                                                 const auto id = hexIdOf (entry, modelId);
                                                 if (! id)
                                                     return std::nullopt;
                                                 EmulatableModel model;
                                                 model.modelId = *id;
                                                 model.modelName = textOf (entry, modelName);
                                                 model.jpegImage = textOf (entry, jpegImage);
                                                 model.identityInfo = textOf (entry, identityInfo);
                                                 model.allPatch = textOf (entry, allPatch);
                                                 return model;
                                             });
    }

    // Has no failure value: unreadable text gives an empty URL and no models, the same as a list
    // that holds neither. The URL is read first, so it is returned even when the models array is
    // missing.
    EffectList readEffectList (const juce::String& text)
    {
        const auto json = parse (text);
        EffectList result;
        result.kfxUrl = textOf (json, kfxUrl);

        const auto* modelEntries = arrayOf (json, models);
        if (modelEntries == nullptr)
            return result;

        for (const auto& entry : *modelEntries)
        {
            const auto id = hexIdOf (entry, modelId);
            if (! id)
                continue;

            // Added only once the id is known, so a bad entry leaves no half-filled model behind.
            // The reference holds until the next emplace_back, which may move the vector's
            // elements, and so must not be kept beyond this pass.
            auto& model = result.models.emplace_back();
            model.modelId = *id;
            model.modelName = textOf (entry, modelName);
            model.jpegImage = textOf (entry, jpegImage);
            model.editor = flagOf (entry, editor);
            model.patch = flagOf (entry, patch);

            // A model without this array stays in the list with no effects.
            if (const auto* effectEntries = arrayOf (entry, effects))
                for (const auto& effect : *effectEntries)
                {
                    // The values fill EffectEntry by position, so their order must follow its
                    // fields. The type may end up as nothing when it is missing or unreadable; the
                    // entry is kept all the same.
                    EffectEntry item { textOf (effect, fileName), textOf (effect, typeName), textOf (effect, version),
                                       signedHexOf (effect, type) };
                    // Only this one effect is skipped; the model and its other effects stay.
                    if (item.fileName.empty())
                    {
                        debugLog ("WARNING: effect entry without a file name for model 0x%X", model.modelId);
                        continue;
                    }
                    model.effects.push_back (std::move (item));
                }
        }
        return result;
    }

    // Builds a root with one ModelTree per entry, whose children come in a fixed order: latest
    // update, creator patches, factory patches. A group whose array is missing is left out, and
    // text without a models array gives the bare root.
    juce::ValueTree readNews (const juce::String& text)
    {
        const auto json = parse (text);
        juce::ValueTree root (rootType);
        root.setProperty (name, "root", nullptr);

        if (const auto* modelEntries = arrayOf (json, models))
            for (const auto& entry : *modelEntries)
            {
                juce::ValueTree model (modelTreeType);
                // Unlike the other readers this one does not go through hexIdOf, so a model
                // without an id is kept, with 0 as its modelid.
                model.setProperty (modelIdProperty, toJuce (textOf (entry, modelId)).getHexValue32(), nullptr);
                model.setProperty (name, toJuce (textOf (entry, modelName)), nullptr);

                if (const auto* updates = arrayOf (entry, latestUpdate))
                {
                    // Only the first update is shown. An empty array gives a void value here, from
                    // which textOf reads empty texts, so the node is still built, with a blank
                    // date and URL.
                    const auto first = updates->isEmpty() ? juce::var() : updates->getReference (0);
                    const auto updateUrl = toJuce (textOf (first, url));
                    // Set only when the LatestUpdate array exists; otherwise the model has no such
                    // property at all, as opposed to an empty one.
                    model.setProperty (defaultUrlProperty, updateUrl, nullptr);

                    juce::ValueTree node (latestUpdateType);
                    node.setProperty (name, juce::translate ("LATEST UPDATE"), nullptr);
                    juce::ValueTree updateDate (updateDateType);
                    updateDate.setProperty (name, toJuce (textOf (first, date)), nullptr);
                    updateDate.setProperty (url, updateUrl, nullptr);
                    node.appendChild (updateDate, nullptr);
                    model.appendChild (node, nullptr);
                }
                // The title is translated when the tree is built, so the text is fixed in the tree
                // and a later change of language needs a new call.
                if (const auto* creator = arrayOf (entry, creatorPatches))
                    appendPatches (model, *creator, juce::translate ("CREATOR PATCHES"));
                if (const auto* factory = arrayOf (entry, factoryPatches))
                    appendPatches (model, *factory, juce::translate ("VORN FACTORY PATCHES"));

                root.appendChild (model, nullptr);
            }
        return root;
    }
}
