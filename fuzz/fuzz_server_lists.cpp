// The server's list files as the download server (or the cache) gives them: every reader must take
// any text without failing, and what it keeps must be valid UTF-8.
#include "link/TextHelpers.h"
#include "online/ServerListReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
    // Aborting makes the fuzzer report the input as a failure, in builds without assertions too.
    void checkText (const std::string& text)
    {
        if (! isValidUtf8 (text.data(), text.size()))
            std::abort();
    }
}

// No exception is caught here, so a reader that throws on some text also counts as a failure.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Sanitised first because fromUTF8 expects valid UTF-8. Through c_str() the text ends at its
    // first zero byte.
    const auto text = juce::String::fromUTF8 (sanitizeUtf8 (std::string (reinterpret_cast<const char*> (data), size)).c_str());

    // These three readers may return nothing for text they cannot use, which is accepted; only
    // what they return is checked.
    if (const auto apps = ServerListReader::readAppVersions (text))
        for (const auto& app : *apps)
            checkText (app.appName + app.appVersionMac + app.appVersionWin);
    if (const auto firmware = ServerListReader::readModelVersions (text))
        for (const auto& model : *firmware)
            checkText (model.modelVersion);
    if (const auto emulations = ServerListReader::readEmulatableModels (text))
        for (const auto& model : *emulations)
            checkText (model.modelName + model.jpegImage + model.identityInfo + model.allPatch);

    const auto list = ServerListReader::readEffectList (text);
    checkText (list.kfxUrl);
    for (const auto& model : list.models)
        for (const auto& effect : model.effects)
        {
            // An effect without a file name must not be kept in the list.
            if (effect.fileName.empty())
                std::abort();
            checkText (effect.fileName + effect.title + effect.versionText);
        }

    const auto news = ServerListReader::readNews (text);
    // Even unusable text must give a tree of type "root".
    if (! news.hasType ("root"))
        std::abort();
    return 0;
}
