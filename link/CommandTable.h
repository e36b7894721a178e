#pragma once

#include "link/Command.h"

#include <cstdint>
#include <vector>

class CommandManager;

// The keys of the pedal's 54 commands.
namespace CommandKey
{
    constexpr uint64_t Identity = 0x6;
    constexpr uint64_t EnterAsyncMode = 0x52;
    constexpr uint64_t EnterSyncMode = 0x50;
    constexpr uint64_t ExitAsyncMode = 0x53;
    constexpr uint64_t ExitSyncMode = 0x51;
    constexpr uint64_t EnableAudio = 0x57;
    constexpr uint64_t DisableAudio = 0x56;
    constexpr uint64_t SupportKfx = 0x55;
    constexpr uint64_t SupportPatch = 0x48;
    constexpr uint64_t EnableUi = 0x640F;
    constexpr uint64_t DisableUi = 0x640E;
    constexpr uint64_t FfsInfoRead = 0x6011;
    constexpr uint64_t FfsGetDescriptor = 0x6002;
    constexpr uint64_t FfsFind = 0x6025;
    constexpr uint64_t FfsRead = 0x6022;
    constexpr uint64_t FfsSpace = 0x6029;
    constexpr uint64_t FfsUnlink = 0x6024;
    constexpr uint64_t FfsWrite = 0x6023;
    constexpr uint64_t FfsFlush = 0x6009;
    constexpr uint64_t FxProductInfo = 0x6411;
    constexpr uint64_t FxParamInfo = 0x6404;
    constexpr uint64_t FxGlobalData = 0x640A;
    constexpr uint64_t FxEditPatchDump = 0x6413;
    constexpr uint64_t FxDisplayParam = 0x6402;
    constexpr uint64_t PatchInfo = 0x44;
    constexpr uint64_t PatchLoad = 0x46;
    constexpr uint64_t PatchWrite = 0x45;
    constexpr uint64_t PatchWriteOnly = 0x45B;
    constexpr uint64_t PatchImportClipboard = 0x45A;
    constexpr uint64_t PatchSelect = 0x28;
    constexpr uint64_t PatchGetSelected = 0x33;
    constexpr uint64_t PatchSelectEditor = 0xB0C0;
    constexpr uint64_t PatchParamChange = 0x6403;
    constexpr uint64_t PatchParamChangeListen = 0x6403D;
    constexpr uint64_t PatchParamTypeChange = 0x6403C;
    constexpr uint64_t PatchParamScroll = 0x6403A;
    constexpr uint64_t PatchParamEdit = 0x6403B;
    constexpr uint64_t PatchChangeListen = 0x6412;
    constexpr uint64_t PatchSelectionListen = 0xB0C0A;
    constexpr uint64_t PatchSave = 0x640D;
    constexpr uint64_t PatchDump = 0x45C;
    constexpr uint64_t EnterTuner = 0x640B;
    constexpr uint64_t LeaveTuner = 0x640C;
    constexpr uint64_t EnterTunerListener = 0x640BA;
    constexpr uint64_t LeaveTunerListener = 0x640CA;
    constexpr uint64_t TunerDataLsb = 0x6200;
    constexpr uint64_t TunerDataMsb = 0x6300;
    constexpr uint64_t EmulationModel = 0x58;
    constexpr uint64_t EmulationModelSend = 0x583;
    constexpr uint64_t EmulationModelSubReady = 0x584;
    constexpr uint64_t EmulationModelSubCheck = 0x585;
    constexpr uint64_t ResetMachine = 0x59;
    constexpr uint64_t AllInitialize = 0x5A;
    constexpr uint64_t Respondence = 0x0;
}

// The device model's four reply handlers, which the table binds to its commands. An empty one
// leaves its commands without a handler.
struct CommandHandlers
{
    // Identity, support, emulation, tuner and status replies.
    CommandHandler commandReceived;
    // The "FFS" file-system commands with a handler.
    CommandHandler filesystemCommandReceived;
    // The "FX" commands.
    CommandHandler fxCommandReceived;
    // The patch commands.
    CommandHandler patchCommandReceived;
};

// The pedal's 54 commands with their templates, ways of running and handlers, in table order.
struct CommandTable
{
    std::vector<Command> requestCommands;   // 45
    std::vector<Command> listeningCommands; // 9
};

CommandTable makeCommandTable (const CommandHandlers& handlers);

// Registers a copy of every command of the table with the manager, in table order.
void buildCommandTable (CommandManager& manager, const CommandHandlers& handlers);
