#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The texts of the download server's list files, as the server writes them: the effect-module list,
// the application and firmware version lists, the news navigation and the emulatable-model list.
// One writer for the simulated server, the tests and the benchmarks.
namespace sim
{
    // One module that the effect-module list offers.
    struct ListedModule
    {
        std::string fileName;        // "DELAY.KF2"
        uint32_t effectId = 0x01000010;
        std::string version = "1.00";
        std::string title;           // "typename"; empty leaves it out

        std::string baseName() const { return fileName.substr (0, fileName.rfind ('.')); }
        // The archive the server keeps for it: one entry, a small typical module file of that id
        // and name, stored under a folder as the server does.
        juce::MemoryBlock archive() const;
    };

    struct ListedModel
    {
        uint32_t modelId = 0x6E;
        std::string modelName = "VORN R8";
        std::vector<ListedModule> modules;
    };

    // "AllKFX3.lst"; without kfxUrl the key is left out. Each model's picture is its address in
    // pictures, else "http://img/<model name>.jpg"; every model has the editor and patch pages.
    std::string effectListJson (const std::vector<ListedModel>& models, const std::string& kfxUrl = {},
                                const std::map<uint32_t, std::string>& pictures = {});

    // "AppVersion.lst": another application first, then this one (Windows and macOS the same version).
    std::string appVersionJson (const std::string& version);

    struct ModelRelease
    {
        uint32_t modelId = 0;
        std::string version;
    };

    // "ModelVersion2.lst".
    std::string modelVersionJson (const std::vector<ModelRelease>& releases);
    std::string modelVersionJson (uint32_t modelId, const std::string& version);

    struct NewsLink
    {
        std::string name;
        std::string url;
    };

    struct NewsModel
    {
        uint32_t modelId = 0x6E;
        std::string modelName;
        std::vector<NewsLink> latestUpdate;   // "date" and "url"; left out when empty
        std::vector<NewsLink> creatorPatches; // always written, also when empty
        std::vector<NewsLink> factoryPatches; // left out when empty
    };

    // "news/TN3Newsnav_e.txt" and "news/TN3Newsnav_j.txt".
    std::string newsJson (const std::vector<NewsModel>& models);
    // News with one model whose name tells where the text came from, its latest update and an empty
    // creator list.
    std::string newsJson (const std::string& modelName);

    struct EmulationEntry
    {
        uint32_t modelId = 0;
        std::string modelName;
        std::string jpegImage;    // full addresses
        std::string identityInfo;
        std::string allPatch;
    };

    // "TMX/EmulatableModel.lst".
    std::string emulationListJson (const std::vector<EmulationEntry>& models);

    // The model id as the lists write it: upper-case hexadecimal without a prefix.
    std::string hexId (uint32_t id);
}
