// Offers arbitrary replies to the device model's reply handlers: general, file-system, effect and
// patch replies, each shaped like the reply template it answers (fixed bytes kept, placeholders and
// tail from the input), at any position of its command's exchange. The handlers must stay inside the
// message and the model's tables whatever the pedal sends.
//
// Input: [command choice, reply choice, flags, sent, length of the tail, bytes...].
#include "device/PatchImage.h"
#include "device/TN.h"
#include "link/Command.h"
#include "link/CommandTable.h"
#include "link/InMemoryMidiBackend.h"
#include "sim/PatchImageBuilder.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
    struct Input
    {
        const uint8_t* data;
        size_t size;
        size_t pos = 0;

        uint8_t next() { return pos < size ? data[pos++] : 0; }
    };

    TNConfig portsOfNoPedal()
    {
        TNConfig config;
        config.ports = std::make_shared<InMemoryMidiBackend>();
        config.isEnglish = [] { return true; };
        return config;
    }

    TN& model()
    {
        static TN instance (portsOfNoPedal());
        return instance;
    }

    // The model's editing patch: four modules, the fourth a looper.
    void resetPatch (TN& tn)
    {
        static const auto image = sim::PatchImageBuilder()
                                      .name ("FUZZ")
                                      .module (0x01000010)
                                      .module (0x02000020)
                                      .module (1)
                                      .module (0x1F000040)
                                      .values ({ 0, 0, 0, 0, 0, 1u << 3, 0, 100, 0, 1, 2, 3 })
                                      .build();
        DevicePatch patch;
        parsePatchImage (juce::MemoryBlock (image.data(), image.size()), patch, PatchTextLanguage::English);
        const std::scoped_lock lock (tn.patchMutex);
        tn.patchTable.patches = { patch };
        tn.patchTable.editingIndex = 0;
    }

    const std::vector<uint64_t>& keys()
    {
        using namespace CommandKey;
        static const std::vector<uint64_t> all = {
            Respondence, Identity, SupportKfx, SupportPatch, EmulationModel, TunerDataLsb, TunerDataMsb,
            EnterTunerListener, LeaveTunerListener, FfsInfoRead, FfsGetDescriptor, FfsFind, FfsRead, FfsSpace,
            FfsWrite, FxProductInfo, FxParamInfo, FxGlobalData, FxEditPatchDump, FxDisplayParam,
            PatchInfo, PatchLoad, PatchWrite, PatchImportClipboard, PatchGetSelected, PatchSelectEditor,
            PatchParamChange, PatchParamChangeListen, PatchParamTypeChange, PatchParamScroll, PatchChangeListen,
            PatchSelectionListen, PatchSave, PatchDump,
        };
        return all;
    }

    // A message of the template's shape: its fixed bytes, the input in its placeholders and tail.
    juce::MidiMessage shapedLike (const SysExMessage& reply, Input& input)
    {
        auto bytes = reply.getBytes();
        bytes.resize (reply.getTemplateLength());
        for (const auto pos : reply.getPlaceholders())
            bytes[pos] = input.next() & 0x7F;
        if (reply.hasVariableTail())
        {
            const size_t tail = input.next() * 4u;
            for (size_t i = 0; i < tail && input.pos < input.size; ++i)
                bytes.push_back (input.next() & 0x7F);
        }
        if (! reply.isSysExMessage())
            return bytes.size() >= 3 ? juce::MidiMessage (bytes[0], bytes[1], bytes[2]) : juce::MidiMessage (bytes[0], bytes[1]);
        return juce::MidiMessage::createSysExMessage (bytes.data(), static_cast<int> (bytes.size()));
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;

    Input input { data, size };
    auto& tn = model();
    resetPatch (tn);

    const auto key = keys()[input.next() % keys().size()];
    Command command (*tn.getCommandManager().findCommand (key));
    if (command.replies.empty())
        return 0;

    const uint32_t replyIndex = input.next() % static_cast<uint32_t> (command.replies.size());
    const uint8_t flags = input.next();
    command.sent = input.next() % static_cast<uint32_t> (command.requests.size() + 1);
    command.state = (flags & 1) != 0 ? CommandState::Completed : CommandState::Processing;
    command.transferFlag = (flags & 2) != 0;
    command.writeAll = (flags & 4) != 0;
    command.transferSize = (flags & 8) != 0 ? 2000u : 0u;
    command.transferDone = (flags & 16) != 0 ? 760u : 0u;
    if ((flags & 32) != 0)
        command.request.dataBlock = std::make_shared<const juce::MemoryBlock> (1521);

    if (! command.replies[replyIndex].matches (shapedLike (command.replies[replyIndex], input)))
        return 0;
    command.nextReply = replyIndex + 1;
    command.callHandler (true);
    // The refreshes a reply starts end within its input: none runs into the next input, or on while
    // the process ends.
    while (tn.runningRefreshJobCount() != 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return 0;
}
