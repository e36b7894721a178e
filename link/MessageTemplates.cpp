/*
 * Turns a table of hexadecimal strings into the message objects that are looked up by number. The
 * first lookup parses the whole table, row by row, into a vector held for the rest of the run;
 * later lookups just check the number and index into it. A row's position is its number, so the
 * table, the enum in the header and count have to change together. Callers share the stored
 * objects through const references.
 */
#include "link/MessageTemplates.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    // Plain constant data, so that the table can be constexpr; the message objects with their byte
    // vectors are made from it at run time.
    struct TemplateRow
    {
        // The bytes leave out the F0 and F7 that frame a system-exclusive message on the wire. FF
        // is free to serve as the marker because MIDI data bytes stay below 80 hex. In "B0 62 FF"
        // the first two bytes are fixed and the third is the placeholder.
        const char* hex; // body bytes, FF marks a placeholder
        // Independent of the placeholders: row 44 sets it without holding an FF, while row 23
        // holds several and leaves it false.
        bool variableTail;
        // False for rows 47, 48, 49, 54 and 55, whose first byte is a channel status byte, B0 or
        // C0.
        bool isSysEx;
    };

    // Pairs of hexadecimal digits separated by single spaces.
    std::vector<uint8_t> parseHex (std::string_view hex)
    {
        std::vector<uint8_t> result;
        // Each step of 3 passes two digits and a space. "52 00 6E" has 8 characters, so i takes 0,
        // 3 and 6 and three bytes result; at 9 the test fails. An empty string gives no bytes, and
        // a lone last digit is ignored. Testing i + 1 avoids size() - 1, which would wrap round
        // for an empty string.
        for (size_t i = 0; i + 1 < hex.size(); i += 3)
            result.push_back (static_cast<uint8_t> (std::stoul (std::string (hex.substr (i, 2)), nullptr, 16)));
        return result;
    }

    // Rows are converted in table order, so element n of the result comes from row n. An exception
    // from std::stoul, thrown for a pair without a hexadecimal digit, passes through here to the
    // caller of get.
    std::vector<SysExMessage> buildTemplates()
    {
        // The array size is count, so a surplus row does not compile, but a missing one does: the
        // rows after the last given one are then zero-filled, with a null hex pointer that
        // parseHex cannot take. The compiler does not check the numbers in the trailing comments
        // either. A row inserted in the middle shifts the later messages away from their enum
        // values, so a new row belongs at the end, together with a raised count.
        static constexpr std::array<TemplateRow, SysExTemplate::count> rows { {
            { "52 00 6E 00 FF",                                              false, true  }, // 0 Status
            { "7E FF 06 01",                                                 false, true  }, // 1 IdentityRequest
            { "7E 00 06 02 52 FF FF FF FF FF FF FF FF",                      false, true  }, // 2 IdentityReply
            { "52 00 6E 52",                                                 false, true  }, // 3 EnterAsyncMode
            { "52 00 6E 53",                                                 false, true  }, // 4 ExitAsyncMode
            { "52 00 6E 50",                                                 false, true  }, // 5 EnterSyncMode
            { "52 00 6E 51",                                                 false, true  }, // 6 ExitSyncMode
            { "52 00 6E 56",                                                 false, true  }, // 7 DisableAudio
            { "52 00 6E 57",                                                 false, true  }, // 8 EnableAudio
            { "52 00 6E 64 0E",                                              false, true  }, // 9 DisableUi
            { "52 00 6E 64 0F",                                              false, true  }, // 10 EnableUi
            { "52 00 6E 55",                                                 false, true  }, // 11 SupportKfxRequest
            { "52 00 6E 54",                                                 true , true  }, // 12 SupportKfxReply
            { "52 00 6E 48",                                                 false, true  }, // 13 SupportPatchRequest
            { "52 00 6E 47",                                                 true , true  }, // 14 SupportPatchReply
            { "52 00 6E 60 05 00",                                           false, true  }, // 15 FfsAcknowledge
            { "52 00 6E 60 03 FF FF FF FF FF",                               false, true  }, // 16 FfsStatus
            { "52 FF 6E 60 04 FF FF FF",                                     true , true  }, // 17 FfsData
            { "52 00 6E 60 11",                                              false, true  }, // 18 FfsInfoRead
            { "52 00 6E 60 02",                                              false, true  }, // 19 FfsGetDescriptor
            { "52 00 6E 60 25 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF", true , true  }, // 20 FfsFind
            { "52 00 6E 60 27",                                              false, true  }, // 21 FfsFindNext
            { "52 00 6E 60 20 FF 00 00 00 00 00 00 00 00 00",                true , true  }, // 22 FfsOpen
            { "52 00 6E 60 22 FF FF FF FF FF FF FF FF FF FF",                false, true  }, // 23 FfsRead
            { "52 00 6E 60 23",                                              true , true  }, // 24 FfsWrite
            { "52 00 6E 60 21 FF FF FF FF FF",                               false, true  }, // 25 FfsClose
            { "52 00 6E 60 29",                                              false, true  }, // 26 FfsSpace
            { "52 00 6E 60 24 FF FF FF FF FF FF FF FF FF FF FF FF FF",       false, true  }, // 27 FfsUnlink
            { "52 00 6E 60 09",                                              false, true  }, // 28 FfsFlush
            { "52 00 6E 64 11",                                              false, true  }, // 29 FxProductInfoRequest
            { "52 FF 6E 64 10",                                              true , true  }, // 30 FxProductInfoReply
            { "52 00 6E 64 04",                                              false, true  }, // 31 FxParamInfoRequest
            { "52 FF 6E 64 07",                                              false, true  }, // 32 FxParamInfoEnd
            { "52 00 6E 64 05",                                              false, true  }, // 33 FxParamInfoNext
            { "52 FF 6E 64 06",                                              true , true  }, // 34 FxParamInfoData
            { "52 00 6E 64 0A",                                              false, true  }, // 35 FxGlobalDataRequest
            { "52 FF 6E 64 09",                                              true , true  }, // 36 FxGlobalDataReply
            { "52 00 6E 64 13",                                              false, true  }, // 37 FxEditPatchDumpRequest
            { "52 FF 6E 64 12",                                              true , true  }, // 38 EditPatchDump
            { "52 FF 6E 64 02 FF FF FF",                                     false, true  }, // 39 FxDisplayParamRequest
            { "52 FF 6E 64 01",                                              true , true  }, // 40 FxDisplayParamReply
            { "52 00 6E 44",                                                 false, true  }, // 41 PatchInfoRequest
            { "52 FF 6E 43",                                                 true , true  }, // 42 PatchInfoReply
            { "52 00 6E 46 FF FF FF FF FF FF",                               false, true  }, // 43 PatchLoadRequest
            { "52 00 6E 45",                                                 true , true  }, // 44 PatchData
            { "52 00 6E 28",                                                 true , true  }, // 45 PatchSelect
            { "52 00 6E 33",                                                 false, true  }, // 46 PatchGetSelected
            { "B0 00 FF",                                                    false, false }, // 47 BankSelectMsb
            { "B0 20 FF",                                                    false, false }, // 48 BankSelectLsb
            { "C0 FF",                                                       false, false }, // 49 ProgramChange
            { "52 00 6E 64 03 FF FF FF FF FF FF FF FF",                      false, true  }, // 50 ParamChange
            { "52 00 6E 64 0D FF FF FF FF FF FF",                            false, true  }, // 51 PatchSave
            { "52 00 6E 64 0B",                                              false, true  }, // 52 EnterTuner
            { "52 00 6E 64 0C",                                              false, true  }, // 53 LeaveTuner
            { "B0 62 FF",                                                    false, false }, // 54 TunerDataLsb
            { "B0 63 FF",                                                    false, false }, // 55 TunerDataMsb
            { "52 FF 6E 58 01 FF FF FF FF",                                  false, true  }, // 56 EmulationModelReply
            { "52 00 6E 58 02",                                              false, true  }, // 57 EmulationModelRequest
            { "52 00 6E 58 03 00 00 00 00 00 00 00 00 00 00 00 00 00",       false, true  }, // 58 EmulationModelSend
            { "52 00 6E 58 04",                                              false, true  }, // 59 EmulationModelSubReady
            { "52 00 6E 58 05",                                              false, true  }, // 60 EmulationModelSubCheck
            { "52 00 6E 58 06 FF",                                           false, true  }, // 61 EmulationModelSubCheckReply
            { "52 00 6E 59",                                                 false, true  }, // 62 ResetMachine
            { "52 00 6E 5A",                                                 false, true  }, // 63 AllInitialize
        } };

        std::vector<SysExMessage> templates;
        templates.reserve (rows.size());
        for (const auto& row : rows)
            templates.emplace_back (parseHex (row.hex), row.variableTail, row.isSysEx);
        return templates;
    }
}

const SysExMessage& SysExTemplate::get (int number)
{
    // Initialised once even when several threads make the first call together; the others wait.
    // Should building throw, the next call tries again. The vector does not change afterwards, so
    // the references handed out stay valid until static objects are destroyed at exit.
    static const std::vector<SysExMessage> templates = buildTemplates();

    // The indexing below does no range check, and a negative number cast to size_t would become a
    // huge index. Number 63 passes; -1 and 64 throw, with the number in the text.
    if (number < 0 || number >= count)
        throw std::out_of_range ("unknown message template " + std::to_string (number));

    return templates[static_cast<size_t> (number)];
}
