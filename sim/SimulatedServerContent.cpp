/*
 * Turns a PedalContent into a folder tree of downloads: module archives, version lists, news pages
 * with patch archives, and emulation files. writeServerContent builds the sections in turn and
 * passes each file to a single Writer, which remembers whether a write has failed. The JSON lists
 * name the files by address, and those addresses come from the same folder constants, stems and
 * suffixes as the paths on disk. A change to one side must therefore reach the other, or a list
 * will point at a file that isn't there.
 */
#include "sim/SimulatedServerContent.h"

#include "link/Constants.h"
#include "sim/ContentPictures.h"
#include "sim/EffectFileBuilder.h"
#include "sim/ServerListJson.h"

#include <map>

namespace sim
{
    namespace
    {
        const std::string imageFolder { "images/" };
        const std::string newsPageFolder { "news/" };
        const std::string identitySuffix { "_Identity.ksp" };
        const std::string allPatchSuffix { "_AllPatch.kpa" };

        // Takes paths relative to root, with forward slashes.
        struct Writer
        {
            const juce::File root;
            // Stays false after the first failure. The && chain in bytes() then skips all further
            // disk work, so the caller can issue its writes unchecked and test this once at the
            // end.
            bool ok = true;

            // The path must not start with a slash: getChildFile treats an absolute path as
            // complete and would leave root. fromUTF8 is needed because juce::String's plain char
            // constructor expects ASCII.
            juce::File fileAt (const std::string& path) const { return root.getChildFile (juce::String::fromUTF8 (path.c_str())); }

            // Writes to a sibling first and then moves it into place, so a reader never finds a
            // half-written file under the final name: "COMP.zip" is filled as "COMP.zip.part". The
            // order matters, since the folder must exist before the write. The data must not be
            // empty: JUCE's replaceWithData deletes the file when the size is zero, which leaves
            // the move without a source and turns ok false.
            void bytes (const std::string& path, const void* data, size_t size)
            {
                const auto file = fileAt (path);
                const auto temporary = file.getSiblingFile (file.getFileName() + ".part");
                ok = ok && file.getParentDirectory().createDirectory() && temporary.replaceWithData (data, size) && temporary.moveFileTo (file);
            }

            void block (const std::string& path, const juce::MemoryBlock& data) { bytes (path, data.getData(), data.getSize()); }
            void vector (const std::string& path, const std::vector<uint8_t>& data) { bytes (path, data.data(), data.size()); }
            void text (const std::string& path, const std::string& value) { bytes (path, value.data(), value.size()); }
        };

        // The constant's leading slash suits addresses, where it follows the host; it is dropped
        // here to give a path that stays below the Writer's root.
        std::string archiveFolder() { return ServerConstants::archivePath.substr (1); } // "archive/KFXM/"

        // Modules are not filtered by their place, so those marked removed or incompatible are
        // listed beside the installed ones.
        std::vector<ListedModule> listedModules (const PedalContent& content)
        {
            std::vector<ListedModule> listed;
            for (const auto& module : content.modules)
                listed.push_back ({ module.fileName(), module.effectId, module.version, module.title });
            return listed;
        }

        // The models the list names: the pedal, and for the TMX-4 each model it emulates (the device
        // model finds the emulated one by its name), all with the same modules.
        std::vector<ListedModel> listedModels (const PedalContent& content)
        {
            // The pedal has to be the first entry, because the loop takes the module list for each
            // emulated model from front(). That read happens while the new entry is being built,
            // before push_back can grow the vector.
            std::vector<ListedModel> models { { content.deviceId, content.modelName, listedModules (content) } };
            for (const auto& emulation : content.emulations)
                models.push_back ({ emulation.modelId, emulation.modelName, models.front().modules });
            return models;
        }

        // The address of an emulated model's picture: the emulation list names it, and so does the
        // model's record in the effect list, so that the picture the emulation download caches is the
        // one a TMX-4 shows for the model it emulates.
        std::string emulationPicture (const std::string& address, const EmulatedModel& model)
        {
            // The address must come without a trailing slash, as archivePath brings its own. The
            // rest has to match the path under which writeServerContent stores the picture.
            return address + ServerConstants::archivePath + ServerConstants::emulationFolder + model.fileStem + ".jpg";
        }

        // The arguments go into the HTML unchanged, so they must already be valid there. The
        // archive is a bare file name used as a relative link, which resolves only while the zip
        // lies in the same folder as the page.
        std::string newsPage (const std::string& title, const std::string& text, const std::string& archive)
        {
            return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title>\n"
                   "<style>body{background:#1c2026;color:#d4ecf3;font-family:sans-serif;margin:32px}"
                   "a{color:#f8a960}h1{font-size:24px}</style></head>\n<body><h1>" + title + "</h1>\n<p>" + text + "</p>\n"
                   "<p><a href=\"" + archive + "\">" + archive + "</a></p>\n</body></html>\n";
        }

        // A zip of ".kptc" files: the patches of the content from the first given, one per name.
        juce::MemoryBlock patchArchive (const PedalContent& content, size_t first, const std::vector<std::string>& names)
        {
            // Stops at whichever ends first, the names or the patches. With 22 patches, first = 20
            // and five names, the zip holds two entries; with first beyond the last patch it holds
            // none.
            std::vector<std::pair<std::string, juce::MemoryBlock>> entries;
            for (size_t i = 0; i < names.size() && first + i < content.patches.size(); ++i)
            {
                const auto& image = content.patches[first + i];
                entries.push_back ({ names[i] + ".kptc", juce::MemoryBlock (image.data(), image.size()) });
            }
            return makeZip (entries);
        }
    }

    // Names both the picture file and the news folder, so the effect list and the written files
    // agree only while both take the stem from here. Any model other than the TMX-4 gets the R
    // series stem.
    std::string modelStem (const PedalContent& content)
    {
        return content.model == SimulatedPedal::Model::tmx4 ? "TMX4" : "RSERIES";
    }

    std::string effectListOf (const PedalContent& content, const std::string& address)
    {
        // Keyed by model id, so each id has one picture. An emulation sharing the pedal's own id
        // would replace the pedal's picture.
        std::map<uint32_t, std::string> pictures { { content.deviceId, address + ServerConstants::archivePath + imageFolder + modelStem (content) + ".jpg" } };
        for (const auto& emulation : content.emulations)
            pictures[emulation.modelId] = emulationPicture (address, emulation);
        return effectListJson (listedModels (content), {}, pictures);
    }

    // Returns false if any write failed; files written before the failure stay. Nothing clears
    // root first, so a reused folder keeps files that the new content no longer names.
    bool writeServerContent (const PedalContent& content, const juce::File& root, const std::string& address,
                             const ServerContentOptions& options)
    {
        Writer write { root };
        const auto archive = archiveFolder();
        const auto base = address + ServerConstants::archivePath;
        const auto stem = modelStem (content);

        // Effects: the list, the archives and the model's picture.
        write.text (archive + ServerConstants::effectList, effectListOf (content, address));
        // Each module gets its own zip, whatever its place. The entry inside carries the effect
        // folder too, so "COMP.zip" holds the effect folder followed by "COMP.KF2".
        for (const auto& module : content.modules)
            write.block (archive + ServerConstants::effectFolder + module.baseName + ".zip",
                         makeZip ({ { ServerConstants::effectFolder + module.fileName(), module.file() } }));
        write.block (archive + imageFolder + stem + ".jpg", modelPicture (content.colour, content.footSwitches));

        // Versions.
        write.text (archive + ServerConstants::appVersionList, appVersionJson (options.newerVersions ? "4.1.0.60" : options.applicationVersion));
        // Without newerVersions both lists repeat the versions passed in, so a client already on
        // them finds nothing newer. With it, the firmware becomes "1.20", above the content's
        // default of "1.10". Only the pedal's own id gets a release, not the emulated models.
        std::vector<ModelRelease> releases { { content.deviceId, options.newerVersions ? "1.20" : content.firmwareVersion } };
        write.text (archive + ServerConstants::firmwareVersionList, modelVersionJson (releases));

        // News: a page per entry, each linking a patch archive beside it.
        const auto pages = archive + newsPageFolder + stem + "/";
        // The same tail as pages, once as a folder on disk and once as an address for the news
        // list.
        const auto pageUrl = base + newsPageFolder + stem + "/";
        const auto& name = content.modelName;
        for (const bool english : { true, false })
        {
            // Keeps the two languages apart in one folder, as in "latest_e.html" and
            // "latest_j.html".
            const std::string suffix = english ? "_e" : "_j";
            NewsModel news;
            news.modelId = content.deviceId;
            news.modelName = name;
            news.latestUpdate = { { "2026-12-01", pageUrl + "latest" + suffix + ".html" } };
            news.creatorPatches = { { english ? "Ana Vale: Night Drive" : "アナ・ヴェイル：ナイトドライブ", pageUrl + "creator1" + suffix + ".html" },
                                    { english ? "Tomas Reyes: Glass Cleans" : "トマス・レイエス：グラスクリーン", pageUrl + "creator2" + suffix + ".html" } };
            news.factoryPatches = { { english ? "Factory patches " + content.firmwareVersion : "ファクトリーパッチ " + content.firmwareVersion,
                                      pageUrl + "factory" + suffix + ".html" } };
            write.text (archive + (english ? ServerConstants::englishNewsList : ServerConstants::japaneseNewsList), newsJson ({ news }));

            write.text (pages + "latest" + suffix + ".html",
                        newsPage (english ? name + ": what is new" : name + "：最新情報",
                                  english ? "New modules are on the server: install them from the Effect page. The creator patches below come as a patch archive."
                                          : "新しいモジュールがサーバーにあります。エフェクトページからインストールしてください。",
                                  "latest_patches.zip"));
            write.text (pages + "creator1" + suffix + ".html",
                        newsPage (english ? "Night Drive" : "ナイトドライブ", english ? "Five patches for late sets." : "夜のステージ向けの5つのパッチ。", "night_drive.zip"));
            write.text (pages + "creator2" + suffix + ".html",
                        newsPage (english ? "Glass Cleans" : "グラスクリーン", english ? "Clean tones with depth." : "奥行きのあるクリーントーン。", "glass_cleans.zip"));
            write.text (pages + "factory" + suffix + ".html",
                        newsPage (english ? "Factory patches" : "ファクトリーパッチ", english ? "The patches the pedal ships with." : "出荷時のパッチです。", "factory_patches.zip"));
        }
        // Written once, after the loop, because the pages of both languages link the same
        // archives; the names must match those given to newsPage. The numbers are zero-based patch
        // indices: 10 with three names takes patches 10 to 12. The glass and factory archives both
        // start at 0, so they share their first three patches under different names.
        write.block (pages + "latest_patches.zip", patchArchive (content, 10, { "Crunch 1", "Crunch 2", "Lead 1" }));
        write.block (pages + "night_drive.zip", patchArchive (content, 20, { "Night 1", "Night 2", "Night 3", "Night 4", "Night 5" }));
        write.block (pages + "glass_cleans.zip", patchArchive (content, 0, { "Glass 1", "Glass 2", "Glass 3" }));
        write.block (pages + "factory_patches.zip", patchArchive (content, 0, { "Factory 1", "Factory 2", "Factory 3", "Factory 4" }));

        // Emulation: the list and each model's files (the TMX-4's content only).
        std::vector<EmulationEntry> emulations;
        const auto emulationFolder = archive + ServerConstants::emulationFolder;
        const auto emulationUrl = base + ServerConstants::emulationFolder;
        for (const auto& model : content.emulations)
        {
            // The addresses given here must end in the same names as the three files written
            // below.
            emulations.push_back ({ model.modelId, model.modelName, emulationPicture (address, model),
                                    emulationUrl + model.fileStem + identitySuffix, emulationUrl + model.fileStem + allPatchSuffix });
            write.block (emulationFolder + model.fileStem + ".jpg", modelPicture (model.colour, content.footSwitches));
            write.vector (emulationFolder + model.fileStem + identitySuffix, model.identity);
            write.vector (emulationFolder + model.fileStem + allPatchSuffix, model.allPatch);
        }
        // Written even when there are no emulations, so the list file exists for every model and
        // then simply has no entries.
        write.text (emulationFolder + ServerConstants::emulationList, emulationListJson (emulations));
        return write.ok;
    }
}
