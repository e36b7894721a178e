/*
 * Builds the pedal's commands from one constant table of rows and registers them with the manager.
 * A row names its request and reply templates by number; makeCommand looks these up and passes
 * them, with one of the caller's four handlers, to the Command constructor that the row selects.
 * makeCommandTable then sets the fields that the constructors are not given and sorts the commands
 * into the request and listening lists. buildCommandTable hands both lists to the manager, which
 * must happen before the first request is queued.
 */
#include "link/CommandTable.h"

#include "link/CommandManager.h"
#include "link/MessageTemplates.h"

#include <initializer_list>
#include <vector>

namespace
{
    // Selects which member of CommandHandlers a row's command gets. The enum is scoped, so its
    // enumerator Command does not clash with the class Command.
    enum class Handler { None, Command, Filesystem, Fx, Patch };
    enum class List { Request, Listening };
    // AsMade leaves replyDriven as the Command constructor set it; Burst clears it after
    // construction.
    enum class Way { AsMade, Burst };

    // The rows below fill these members by position, so inserting or reordering a member shifts
    // the values of every row. Only the last member has a default, which lets a row leave it out.
    struct Row
    {
        // Must differ between rows, also across the two lists, because the manager's findCommand
        // searches both by key. PatchParamChange (0x6403) and PatchParamChangeListen (0x6403D)
        // both use template 50 but can still be told apart.
        uint64_t key;
        const char* name;
        // Has to fit the two lists: 1 and 2 read just the first number of a list and would ignore
        // further ones. PatchGetSelected has one request but three replies, so it needs 3.
        int madeBy; // 1: one request; 2: one request, one reply; 3: lists
        List list;
        // An initializer_list refers to its numbers without owning them. The arrays live as long
        // as the table because the lists are written directly in its initializer; a copy of a Row
        // made from a local one would be left with dangling lists.
        std::initializer_list<int> requests;
        std::initializer_list<int> replies;
        int repeatFrom;
        Handler handler;
        Way way = Way::AsMade;
    };

    // Looks up the templates in the given order and keeps repeats, since a position in the list is
    // a step of the command: { 22, 15, 23, 15, 25 } gives five messages, with template 15 second
    // and fourth. An empty list gives an empty vector.
    std::vector<SysExMessage> templates (std::initializer_list<int> numbers)
    {
        std::vector<SysExMessage> result;
        result.reserve (numbers.size());
        for (const int number : numbers)
            result.push_back (SysExTemplate::get (number));
        return result;
    }

    // Returns a copy, so the handlers argument need not outlive the commands built from it. A
    // member that the caller left empty has the same effect as None.
    CommandHandler handlerFor (Handler which, const CommandHandlers& handlers)
    {
        switch (which)
        {
            case Handler::None:       return {};
            case Handler::Command:    return handlers.commandReceived;
            case Handler::Filesystem: return handlers.filesystemCommandReceived;
            case Handler::Fx:         return handlers.fxCommandReceived;
            case Handler::Patch:      return handlers.patchCommandReceived;
        }
        // Reached only for a value that is none of the enumerators.
        return {};
    }

    Command makeCommand (const Row& row, const CommandHandlers& handlers)
    {
        auto handler = handlerFor (row.handler, handlers);
        switch (row.madeBy)
        {
            // This case and the next dereference begin() without a test, so a row made by 1 needs
            // a request number, and a row made by 2 needs a reply number as well.
            case 1:
                return Command (row.name, row.key, SysExTemplate::get (*row.requests.begin()), std::move (handler));
            case 2:
                return Command (row.name, row.key, SysExTemplate::get (*row.requests.begin()),
                                SysExTemplate::get (*row.replies.begin()), std::move (handler));
            // Takes whole lists, and either may be empty: PatchParamChangeListen passes no request
            // templates and one reply template. Any number other than 1 and 2 ends up here.
            default:
                return Command (row.name, row.key, templates (row.requests), templates (row.replies), std::move (handler));
        }
    }

    using namespace CommandKey;
    constexpr auto R = List::Request;
    constexpr auto L = List::Listening;
    constexpr auto None = Handler::None;
    constexpr auto Cmd = Handler::Command;
    constexpr auto Fs = Handler::Filesystem;
    constexpr auto Fx = Handler::Fx;
    constexpr auto Patch = Handler::Patch;

    // key, name, made by, list, requests, replies, repeatFrom, handler, way
    const Row rows[] = {
        { Identity,               "Identity",                   2, R, { 1 },                 { 2 },                 -1, Cmd },
        { EnterAsyncMode,         "Enter Async mode",           2, R, { 3 },                 { 0 },                 -1, None },
        { EnterSyncMode,          "Enter Sync mode",            2, R, { 5 },                 { 0 },                 -1, None },
        { ExitAsyncMode,          "Exit Async mode",            2, R, { 4 },                 { 0 },                 -1, None },
        { ExitSyncMode,           "Exit Sync mode",             2, R, { 6 },                 { 0 },                 -1, None },
        { EnableAudio,            "Enable Audio",               2, R, { 8 },                 { 0 },                 -1, None },
        { DisableAudio,           "Disable Audio",              2, R, { 7 },                 { 0 },                 -1, None },
        { SupportKfx,             "Support KFX",                2, R, { 11 },                { 12 },                -1, Cmd },
        { SupportPatch,           "Support Patch",              2, R, { 13 },                { 14 },                -1, Cmd },
        { EnableUi,               "Enable UI",                  2, R, { 10 },                { 0 },                 -1, None },
        { DisableUi,              "Disable UI",                 2, R, { 9 },                 { 0 },                 -1, None },
        { FfsInfoRead,            "FFS InfoRead",               3, R, { 18, 15 },            { 17, 16 },            -1, Fs },
        { FfsGetDescriptor,       "FFS GetDescriptor",          3, R, { 19, 15 },            { 17, 16 },            -1, Fs },
        { FfsFind,                "FFS Find",                   3, R, { 20, 15, 21 },        { 17, 16, 16 },         1, Fs },
        { FfsRead,                "FFS Read",                   3, R, { 22, 15, 23, 15, 25 }, { 17, 16, 17, 16, 16 }, 3, Fs },
        { FfsSpace,               "FFS Space",                  3, R, { 26, 15 },            { 17, 16 },            -1, Fs },
        { FfsUnlink,              "FFS Unlink",                 2, R, { 27 },                { 16 },                -1, None },
        { FfsWrite,               "FFS Write",                  3, R, { 22, 15, 24, 15, 25 }, { 17, 16, 17, 16, 16 }, 1, Fs },
        { FfsFlush,               "FFS Flush",                  2, R, { 28 },                { 15 },                -1, None },
        { FxProductInfo,          "FX Product Info",            2, R, { 29 },                { 30 },                -1, Fx },
        { FxParamInfo,            "FX Param Info",              3, R, { 31, 33 },            { 0, 34, 32 },          2, Fx },
        { FxGlobalData,           "FX Global Data",             2, R, { 35 },                { 36 },                -1, Fx },
        { FxEditPatchDump,        "FX Edit Patch Dump",         3, R, { 37, 0 },             { 38 },                -1, Fx },
        { FxDisplayParam,         "FX Display Param",           2, R, { 39 },                { 40 },                -1, Fx },
        { PatchInfo,              "Patch Info",                 2, R, { 41 },                { 42 },                -1, Patch },
        { PatchLoad,              "Patch Load",                 2, R, { 43 },                { 44 },                -1, Patch },
        { PatchWrite,             "Patch Write",                3, R, { 7, 44, 8 },          { 0, 0, 0 },            2, Patch },
        { PatchWriteOnly,         "Patch Write Only",           2, R, { 44 },                { 0 },                 -1, Patch },
        { PatchImportClipboard,   "Patch Import Clipboard",     3, R, { 9, 44, 10 },         { 0, 0, 0 },           -1, Patch },
        { PatchSelect,            "Patch Select",               2, R, { 45 },                { 0 },                 -1, None },
        { PatchGetSelected,       "Patch Get Selected",         3, R, { 46 },                { 47, 48, 49 },        -1, Patch },
        { PatchSelectEditor,      "Patch Select Editor",        3, R, { 47, 48, 49 },        { 47, 48, 49 },        -1, Patch, Way::Burst },
        { PatchParamChange,       "Patch Param Change",         2, R, { 50 },                { 38 },                -1, Patch },
        { PatchParamChangeListen, "Patch Param Change Listen",  3, L, {},                    { 50 },                -1, Patch },
        { PatchParamTypeChange,   "Patch Param Type Change",    3, R, { 50, 50 },            { 38 },                -1, Patch, Way::Burst },
        { PatchParamScroll,       "Patch Param Scroll",         2, R, { 50 },                { 50 },                -1, Patch },
        { PatchParamEdit,         "Patch Param Edit",           3, R, { 50, 50 },            {},                    -1, Patch },
        { PatchChangeListen,      "Patch Change Listen",        3, L, {},                    { 38 },                -1, Patch },
        { PatchSelectionListen,   "Patch Selection Listen",     3, L, {},                    { 47, 48, 49 },        -1, Patch },
        { PatchSave,              "Patch Save",                 3, R, { 51 },                { 44, 47, 48, 49 },    -1, Patch },
        { PatchDump,              "Patch Dump",                 3, L, {},                    { 44 },                -1, Patch },
        { EnterTuner,             "Enter Tuner",                1, R, { 52 },                {},                    -1, None },
        { LeaveTuner,             "Leave Tuner",                1, R, { 53 },                {},                    -1, None },
        { EnterTunerListener,     "Enter Tuner Listener",       3, L, {},                    { 52 },                -1, Cmd },
        { LeaveTunerListener,     "Leave Tuner Listener",       3, L, {},                    { 53 },                -1, Cmd },
        { TunerDataLsb,           "Tuner Data LSB",             3, L, {},                    { 54 },                -1, Cmd },
        { TunerDataMsb,           "Tuner Data MSB",             3, L, {},                    { 55 },                -1, Cmd },
        { EmulationModel,         "Emulation Model",            2, R, { 57 },                { 56 },                -1, Cmd },
        { EmulationModelSend,     "Emulation Model Send",       1, R, { 58 },                {},                    -1, None },
        { EmulationModelSubReady, "Emulation Model Sub Ready",  2, R, { 59 },                { 0 },                 -1, None },
        { EmulationModelSubCheck, "Emulation Model Sub Check",  2, R, { 60 },                { 61 },                -1, Cmd },
        { ResetMachine,           "Reset Machine",              1, R, { 62 },                {},                    -1, None },
        { AllInitialize,          "All Initialize",             1, R, { 63 },                {},                    -1, None },
        { Respondence,            "Respondence",                3, L, {},                    { 0 },                 -1, Cmd },
    };
}

CommandTable makeCommandTable (const CommandHandlers& handlers)
{
    CommandTable table;
    // Walking the rows in order keeps table order within each list: Identity becomes the first
    // request command and Respondence the last listening one. The order of the listening rows
    // matters, because the manager offers them a message in registration order.
    for (const auto& row : rows)
    {
        // Has to be a reference; with a plain auto the command would go into a temporary copy of
        // the list and be lost.
        auto& list = row.list == List::Request ? table.requestCommands : table.listeningCommands;
        list.push_back (makeCommand (row, handlers));
        // No constructor call above passes this value, so it is set on the command just added. For
        // FfsFind that is 1.
        list.back().repeatFrom = row.repeatFrom;
        // Applies to PatchSelectEditor and PatchParamTypeChange, which have three and two request
        // templates. The other rows keep the constructor's choice, so a new row needs Burst only
        // to turn replyDriven off.
        if (row.way == Way::Burst)
            list.back().replyDriven = false;
    }
    return table;
}

// Call this before the first request is queued, since the manager throws std::logic_error on later
// registration.
void buildCommandTable (CommandManager& manager, const CommandHandlers& handlers)
{
    // A local table is enough, because the manager registers copies. Later changes to a command
    // must therefore go through the manager's own instance, for example the one findCommand
    // returns.
    const auto table = makeCommandTable (handlers);
    for (const auto& command : table.requestCommands)
        manager.addRequestCommand (command);
    for (const auto& command : table.listeningCommands)
        manager.addListeningCommand (command);
}
