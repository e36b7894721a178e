#pragma once

#include "link/SysExMessage.h"

// The 64 message templates of the pedal's protocol, numbered 0 to 63. The numbers are the names by
// which the command table and the reply handlers refer to messages. The templates are built once,
// on first use, and never change: commands copy them before they build or match.
//
// Vendor messages are 52 <device> 6E <function> ...; replies with a placeholder in the device byte
// accept any device. 47 to 49, 54 and 55 are channel messages on MIDI channel 1.
namespace SysExTemplate
{
    enum Number : int
    {
        Status = 0,
        IdentityRequest = 1,
        IdentityReply = 2,
        EnterAsyncMode = 3,
        ExitAsyncMode = 4,
        EnterSyncMode = 5,
        ExitSyncMode = 6,
        DisableAudio = 7,
        EnableAudio = 8,
        DisableUi = 9,
        EnableUi = 10,
        SupportKfxRequest = 11,
        SupportKfxReply = 12,
        SupportPatchRequest = 13,
        SupportPatchReply = 14,
        FfsAcknowledge = 15,
        FfsStatus = 16,
        FfsData = 17,
        FfsInfoRead = 18,
        FfsGetDescriptor = 19,
        FfsFind = 20,
        FfsFindNext = 21,
        FfsOpen = 22,
        FfsRead = 23,
        FfsWrite = 24,
        FfsClose = 25,
        FfsSpace = 26,
        FfsUnlink = 27,
        FfsFlush = 28,
        FxProductInfoRequest = 29,
        FxProductInfoReply = 30,
        FxParamInfoRequest = 31,
        FxParamInfoEnd = 32,
        FxParamInfoNext = 33,
        FxParamInfoData = 34,
        FxGlobalDataRequest = 35,
        FxGlobalDataReply = 36,
        FxEditPatchDumpRequest = 37,
        EditPatchDump = 38,
        FxDisplayParamRequest = 39,
        FxDisplayParamReply = 40,
        PatchInfoRequest = 41,
        PatchInfoReply = 42,
        PatchLoadRequest = 43,
        PatchData = 44,
        PatchSelect = 45,
        PatchGetSelected = 46,
        BankSelectMsb = 47,
        BankSelectLsb = 48,
        ProgramChange = 49,
        ParamChange = 50,
        PatchSave = 51,
        EnterTuner = 52,
        LeaveTuner = 53,
        TunerDataLsb = 54,
        TunerDataMsb = 55,
        EmulationModelReply = 56,
        EmulationModelRequest = 57,
        EmulationModelSend = 58,
        EmulationModelSubReady = 59,
        EmulationModelSubCheck = 60,
        EmulationModelSubCheckReply = 61,
        ResetMachine = 62,
        AllInitialize = 63,
    };

    constexpr int count = 64;

    // The template with the given number; throws std::out_of_range for a number outside 0 to 63.
    const SysExMessage& get (int number);
}
