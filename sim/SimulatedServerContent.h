#pragma once

#include "sim/SimulatedContent.h"

#include <juce_core/juce_core.h>

#include <string>

// What the simulated download server serves for a pedal's content, written into the folder that the
// fixture server serves (scripts/fixture_server.py), with the server's own address in the lists:
//   - "AllKFX3.lst" listing every module of the catalog for the model (those on the pedal, the one it
//     removed, new ones and one it does not accept), each module's archive in the effect folder,
//     and the model's picture; for the TMX-4 also the models it emulates, with the same modules and
//     the pictures that the emulation list names;
//   - the application and firmware version lists; with newerVersions, versions above the running
//     application's and the pedal's, so that the update notices show;
//   - the news in both languages for the model: its latest-update page, creator and factory pages,
//     each page linking a patch archive (a zip of ".kptc" files);
//   - for the TMX-4, the emulatable-model list and each model's picture, identity and patch files.
namespace sim
{
    struct ServerContentOptions
    {
        bool newerVersions = false;
        std::string applicationVersion = "4.0.0.54"; // the running application's
    };

    // Writes the files; false when one could not be written.
    bool writeServerContent (const PedalContent& content, const juce::File& root, const std::string& address,
                             const ServerContentOptions& options = {});

    // The list of the model's effects alone (no archive, no picture address of the server), for
    // tests and benchmarks whose connection reads the modules' files locally.
    std::string effectListOf (const PedalContent& content, const std::string& address = "http://127.0.0.1:9");

    // The folder below the archive base that holds the model's news pages and patch archives, and the
    // file stem of the model's picture.
    std::string modelStem (const PedalContent& content);
}
