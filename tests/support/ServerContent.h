#pragma once

// What the download server offers, built in code for tests and benchmarks: the texts of the lists
// and the effect archives of the listed modules. Header-only and free of GoogleTest.

#include "support/EffectFileBuilder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support
{
    // One module that the effect-module list offers.
    struct ListedModule
    {
        std::string fileName;        // "DELAY.KF2"
        uint32_t effectId = 0x01000010;
        std::string version = "1.00";
        std::string title;           // "typename"; empty leaves it out

        std::string baseName() const { return fileName.substr (0, fileName.rfind ('.')); }

        // The archive the server keeps for it: one entry, stored under a folder as the server does.
        juce::MemoryBlock archive() const
        {
            auto file = EffectFileBuilder::typical (16, 8, 2);
            file.effectId = effectId;
            file.name = baseName().substr (0, 11);
            return makeZip ({ { "KFXF3/" + fileName, file.build() } });
        }
    };

    struct ListedModel
    {
        uint32_t modelId = 0x6E;
        std::string modelName = "VORN R8";
        std::vector<ListedModule> modules;
    };

    inline std::string quoted (const std::string& text) { return juce::JSON::toString (juce::var (juce::String (text))).toStdString(); }

    inline std::string effectListJson (const std::vector<ListedModel>& models, const std::string& kfxUrl = {})
    {
        std::string json = "{";
        if (! kfxUrl.empty())
            json += "\"kfx_url\": " + quoted (kfxUrl) + ", ";
        json += "\"models\": [";
        for (size_t m = 0; m < models.size(); ++m)
        {
            const auto& model = models[m];
            json += std::string (m > 0 ? ", " : "") + "{\"modelId\": \"" + juce::String::toHexString (static_cast<int> (model.modelId)).toStdString()
                    + "\", \"modelName\": " + quoted (model.modelName) + ", \"jpegImage\": \"http://img/" + model.modelName
                    + ".jpg\", \"editor\": true, \"patch\": true, \"effects\": [";
            for (size_t e = 0; e < model.modules.size(); ++e)
            {
                const auto& module = model.modules[e];
                json += std::string (e > 0 ? ", " : "") + "{\"fileName\": " + quoted (module.fileName) + ", \"version\": "
                        + quoted (module.version) + ", \"type\": \"" + juce::String::toHexString (static_cast<int> (module.effectId)).toStdString()
                        + "\"" + (module.title.empty() ? "" : ", \"typename\": " + quoted (module.title)) + "}";
            }
            json += "]}";
        }
        return json + "]}";
    }

    inline std::string appVersionJson (const std::string& version)
    {
        return "{\"apps\": [{\"appName\": \"Other\", \"appVersionMac\": \"9.9\"}, {\"appName\": \"Brelvane\", \"appVersionMac\": "
               + quoted (version) + ", \"appVersionWin\": " + quoted (version) + "}]}";
    }

    inline std::string modelVersionJson (uint32_t modelId, const std::string& version)
    {
        return "{\"models\": [{\"modelId\": \"0x" + juce::String::toHexString (static_cast<int> (modelId)).toStdString()
               + "\", \"modelVersion\": " + quoted (version) + "}]}";
    }

    // News with one model whose name tells where the text came from.
    inline std::string newsJson (const std::string& modelName)
    {
        return "{\"models\": [{\"modelId\": \"6E\", \"modelName\": " + quoted (modelName)
               + ", \"LatestUpdate\": [{\"date\": \"2024-05-01\", \"url\": \"http://news/latest\"}], \"CreatorPatches\": []}]}";
    }

    // n modules with distinct names and ids.
    inline std::vector<ListedModule> numberedModules (int count, const std::string& prefix = "FX")
    {
        std::vector<ListedModule> modules;
        for (int i = 0; i < count; ++i)
            modules.push_back ({ prefix + std::to_string (i) + ".KF2", 0x01000100u + static_cast<uint32_t> (i), "1.0" + std::to_string (i % 10), {} });
        return modules;
    }
}
