/*
 * Builds the JSON replies of an effect list, app versions, model versions, news and an emulation
 * list, and the zip archive of a single listed module. Each list function turns its entries into
 * reference-counted objects, collects them in an array and prints a root object holding that array
 * under one key. The effect list prints its own root because it can carry a second key. Strings
 * pass through one UTF-8 conversion and ids through one hex formatter, so the same id reads alike
 * in the lists. No state is kept between calls.
 */
#include "sim/ServerListJson.h"

#include "link/Constants.h"
#include "sim/EffectFileBuilder.h"

#include <juce_core/juce_core.h>

namespace sim
{
    namespace
    {
        using Object = juce::DynamicObject::Ptr;

        // Decoding as UTF-8 keeps accented characters in names intact. The C string ends at the
        // first zero byte, so anything after an embedded zero is dropped.
        juce::var text (const std::string& value) { return juce::String::fromUTF8 (value.c_str()); }

        // nameKey picks the key that carries an entry's name: "date" for updates, "name" for
        // patches.
        juce::var links (const std::vector<NewsLink>& entries, const char* nameKey)
        {
            juce::Array<juce::var> array;
            for (const auto& entry : entries)
            {
                Object link = new juce::DynamicObject();
                link->setProperty (nameKey, text (entry.name));
                link->setProperty ("url", text (entry.url));
                // The var takes its own reference, so the object outlives the local pointer at the
                // end of the loop pass.
                array.add (link.get());
            }
            return array;
        }

        // The true passed to toString puts the whole text on one line.
        std::string withArray (const char* key, juce::Array<juce::var> array)
        {
            Object root = new juce::DynamicObject();
            root->setProperty (key, array);
            return juce::JSON::toString (root.get(), true).toStdString();
        }
    }

    // Upper case, without prefix or leading zeros: 0x6E gives "6E". Widening the unsigned id to 64
    // bits keeps it positive, so an id with its top bit set still gives eight digits.
    std::string hexId (uint32_t id)
    {
        return juce::String::toHexString (static_cast<juce::int64> (id)).toUpperCase().toStdString();
    }

    // The id set here is the one the effect list prints as "type", so the file and its list entry
    // agree.
    juce::MemoryBlock ListedModule::archive() const
    {
        auto file = EffectFileBuilder::typical (16, 8, 2);
        file.effectId = effectId;
        // At most the first 11 bytes of the base name are kept; a shorter name stays whole.
        file.name = baseName().substr (0, 11);
        // The folder and file name are joined as they are, so any separator has to come from
        // effectFolder.
        return makeZip ({ { ServerConstants::effectFolder + fileName, file.build() } });
    }

    std::string effectListJson (const std::vector<ListedModel>& models, const std::string& kfxUrl,
                                const std::map<uint32_t, std::string>& pictures)
    {
        juce::Array<juce::var> modelArray;
        for (const auto& model : models)
        {
            Object entry = new juce::DynamicObject();
            entry->setProperty ("modelId", text (hexId (model.modelId)));
            entry->setProperty ("modelName", text (model.modelName));
            // Presence in the map decides, not the text: a picture stored as an empty string is
            // written as empty, and a model without an entry gets an address made from its name.
            const auto picture = pictures.find (model.modelId);
            entry->setProperty ("jpegImage", text (picture != pictures.end() ? picture->second : "http://img/" + model.modelName + ".jpg"));
            entry->setProperty ("editor", true);
            entry->setProperty ("patch", true);
            juce::Array<juce::var> effects;
            for (const auto& module : model.modules)
            {
                Object effect = new juce::DynamicObject();
                effect->setProperty ("fileName", text (module.fileName));
                effect->setProperty ("version", text (module.version));
                effect->setProperty ("type", text (hexId (module.effectId)));
                // An untitled module has no "typename" key at all, rather than an empty one.
                if (! module.title.empty())
                    effect->setProperty ("typename", text (module.title));
                effects.add (effect.get());
            }
            // Setting the property copies the array, so this has to follow the loop. A model
            // without modules still gets an empty array.
            entry->setProperty ("effects", effects);
            modelArray.add (entry.get());
        }

        Object root = new juce::DynamicObject();
        if (! kfxUrl.empty())
            root->setProperty ("kfx_url", text (kfxUrl));
        root->setProperty ("models", modelArray);
        return juce::JSON::toString (root.get(), true).toStdString();
    }

    // Another app's entry comes first, so a reader has to match "appName": taking the first entry
    // would yield 9.9 and no Windows version.
    std::string appVersionJson (const std::string& version)
    {
        juce::Array<juce::var> apps;
        Object other = new juce::DynamicObject();
        other->setProperty ("appName", "Other");
        other->setProperty ("appVersionMac", "9.9");
        apps.add (other.get());
        Object ours = new juce::DynamicObject();
        ours->setProperty ("appName", text (ServerConstants::appName));
        ours->setProperty ("appVersionMac", text (version));
        ours->setProperty ("appVersionWin", text (version));
        apps.add (ours.get());
        return withArray ("apps", apps);
    }

    std::string modelVersionJson (const std::vector<ModelRelease>& releases)
    {
        juce::Array<juce::var> array;
        for (const auto& release : releases)
        {
            Object entry = new juce::DynamicObject();
            // Here the id carries a prefix, unlike in the other lists: 0x6E becomes "0x6E".
            entry->setProperty ("modelId", text ("0x" + hexId (release.modelId)));
            entry->setProperty ("modelVersion", text (release.version));
            array.add (entry.get());
        }
        return withArray ("models", array);
    }

    std::string modelVersionJson (uint32_t modelId, const std::string& version)
    {
        return modelVersionJson (std::vector<ModelRelease> { { modelId, version } });
    }

    // "CreatorPatches" is written even when empty, while "LatestUpdate" and "FactoryPatches" are
    // left out when they have no entries.
    std::string newsJson (const std::vector<NewsModel>& models)
    {
        juce::Array<juce::var> array;
        for (const auto& model : models)
        {
            Object entry = new juce::DynamicObject();
            entry->setProperty ("modelId", text (hexId (model.modelId)));
            entry->setProperty ("modelName", text (model.modelName));
            if (! model.latestUpdate.empty())
                entry->setProperty ("LatestUpdate", links (model.latestUpdate, "date"));
            entry->setProperty ("CreatorPatches", links (model.creatorPatches, "name"));
            if (! model.factoryPatches.empty())
                entry->setProperty ("FactoryPatches", links (model.factoryPatches, "name"));
            array.add (entry.get());
        }
        return withArray ("models", array);
    }

    // One model with id "6E" and a single update; its "CreatorPatches" is an empty array and
    // "FactoryPatches" is absent.
    std::string newsJson (const std::string& modelName)
    {
        return newsJson ({ NewsModel { 0x6E, modelName, { { "2024-05-01", "http://news/latest" } }, {}, {} } });
    }

    // All five keys are written for every model, with an empty string where a field is empty.
    std::string emulationListJson (const std::vector<EmulationEntry>& models)
    {
        juce::Array<juce::var> array;
        for (const auto& model : models)
        {
            Object entry = new juce::DynamicObject();
            entry->setProperty ("modelId", text (hexId (model.modelId)));
            entry->setProperty ("modelName", text (model.modelName));
            entry->setProperty ("jpegImage", text (model.jpegImage));
            entry->setProperty ("identityInfo", text (model.identityInfo));
            entry->setProperty ("allPatch", text (model.allPatch));
            array.add (entry.get());
        }
        return withArray ("models", array);
    }
}
