// The folders are floors: each includes only headers of its own floor or the floors below.
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
    // The keys are both the folder names under the source root and the names looked up in the
    // includes. Folders with the same number may include each other, as online and sim do on floor
    // 2.
    const std::map<std::string, int> floors {
        { "link", 1 }, { "online", 2 }, { "sim", 2 }, { "device", 3 },
        { "ui", 4 },   { "library", 5 }, { "editor", 6 }, { "app", 7 },
    };

    struct Include
    {
        // Despite its name, header holds just the first folder of the included path:
        // "ui/Palette.h" is kept as "ui".
        std::string file, header;
        int line;
    };

    // The project includes of one source: `#include "folder/..."`.
    std::vector<Include> projectIncludes (const std::filesystem::path& source)
    {
        // A slash inside the quotes is required, so a plain "X.h" from the same folder and
        // includes in angle brackets are passed over. The pattern is static to be compiled once
        // for all sources.
        static const std::regex include (R"(^\s*#\s*include\s*"([^"/]+)/[^"]+")");
        std::vector<Include> found;
        std::ifstream in (source);
        std::string text;
        for (int line = 1; std::getline (in, text); ++line)
            if (std::smatch match; std::regex_search (text, match, include))
                found.push_back ({ source.string(), match[1].str(), line });
        return found;
    }

    // Includes of `folder` that reach a higher floor (or a folder that is no floor).
    std::vector<std::string> violations (const std::filesystem::path& root, const std::string& folder)
    {
        std::vector<std::string> found;
        // A folder that is not in the map throws here.
        const auto own = floors.at (folder);
        for (const auto& entry : std::filesystem::recursive_directory_iterator (root / folder))
        {
            const auto extension = entry.path().extension();
            if (! entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            for (const auto& include : projectIncludes (entry.path()))
            {
                const auto target = floors.find (include.header);
                // The test for end() has to come first, as target cannot be dereferenced
                // otherwise. An equal floor passes: from device (3), link (1) and device are fine,
                // while ui (4) is reported.
                if (target == floors.end() || target->second > own)
                    found.push_back (include.file + ":" + std::to_string (include.line) + " includes " + include.header + "/");
            }
        }
        return found;
    }
}

TEST (FloorIncludes, NoFolderIncludesAHigherFloor)
{
    const std::filesystem::path root (TONVARA_SOURCE_DIR);
    for (const auto& [folder, floor] : floors)
    {
        // A missing folder stops the test here with its name; the directory iterator in violations
        // would throw on it.
        ASSERT_TRUE (std::filesystem::is_directory (root / folder)) << folder;
        for (const auto& violation : violations (root, folder))
            ADD_FAILURE() << violation << " (floor " << floor << ")";
    }
}

TEST (FloorIncludes, ReportsAnIncludeFromAbove)
{
    const testing_support::TemporaryFolder temporary ("tonvara-floor-check");
    const std::filesystem::path scratch (temporary.getFile().getFullPathName().toStdString());
    // All the folders are made, even those left empty, because violations needs an existing
    // directory to walk, as for app below.
    for (const auto& [folder, floor] : floors)
        std::filesystem::create_directories (scratch / folder);
    std::ofstream (scratch / "device" / "X.h") << "#pragma once\n#include \"device/Y.h\"\n  #  include \"ui/Palette.h\"\n";
    std::ofstream (scratch / "library" / "Z.cpp") << "#include <juce_core/juce_core.h>\n#include \"editor/W.h\"\n";

    EXPECT_EQ (violations (scratch, "device"), std::vector<std::string> { (scratch / "device" / "X.h").string() + ":3 includes ui/" });
    EXPECT_EQ (violations (scratch, "library"), std::vector<std::string> { (scratch / "library" / "Z.cpp").string() + ":2 includes editor/" });
    EXPECT_TRUE (violations (scratch, "app").empty());
}
