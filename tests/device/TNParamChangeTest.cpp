/*
 * Checks what the model does with a parameter change reported by the pedal. Rows of a table pair a
 * report with the model state, notification, display requests and log line it should lead to, and
 * one parameterized test runs a row at a time. That test hands the report straight to
 * patchCommandReceived, so the handler runs on the test's own thread. The other two tests go
 * through the simulated pedal: one with pushed reports, one with a request whose echo is applied
 * like a report.
 */
#include "PatchRepliesFixture.h"

#include <future>

namespace
{
    using namespace patch_replies;

    // Rows are initialized by position and may stop early: the defaults then mean no notification,
    // no display request and a table with an editing patch. A row that needs a late field, such as
    // withoutEditingPatch, has to spell out the fields before it.
    struct ValueCase
    {
        const char* what;
        uint8_t first, unit, param;
        uint32_t value;
        // Checks the model afterwards; gets the editing patch (a copy). None: the patch is unchanged.
        std::function<void (const TN&, const DevicePatch&)> check;
        int64_t notifiedKind = 0;              // editingPatchValueChanged on the input thread; 0: none
        std::vector<uint8_t> displayUnits = {}; // units whose display values are asked for, in order
        const char* asyncNotification = nullptr;
        const char* logLine = nullptr;
        std::function<void (DevicePatch&)> setup = {};
        bool withoutEditingPatch = false;
    };

    // The cases that change nothing of the editing patch.
    constexpr std::nullptr_t unchanged = nullptr;

    // The rows are a static local, built on the first call. The suite's registration asks for
    // their number while globals are still being set up, and this way finds them ready.
    const std::vector<ValueCase>& valueCases()
    {
        // Units count slots, not modules. Module 1 takes two slots, so units 1 and 2 both belong
        // to it and unit 3 is module 2. For an effect, param 0 is the switch, 1 the type, and from
        // 2 on the index is param - 2: param 4 lands in params[2], while param 21 gives index 19,
        // one past the 19 parameters of module 0. For unit 9, param is the index of the name's
        // character; unit 10 holds the patch-wide values.
        static const std::vector<ValueCase> all = {
            { "on/off of a unit in the switch mask toggles, whatever the value", 0, 3, 0, 0,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.modules[2].on, 1); }, 1, { 3 } },
            { "a second toggle turns it off again", 0, 3, 0, 1,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.modules[2].on, 0); }, 1, { 3 }, nullptr, nullptr,
              [] (DevicePatch& p) { p.modules[2].on = 1; } },
            { "on/off of another unit follows the value", 0, 0, 0, 5,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.modules[0].on, 1); }, 1, { 0 } },
            // The second unit's switch is the module's second switch; it also picks the knob page
            // of both units, so both are shown again.
            { "on/off of a two-slot effect's second unit sets its second switch", 0, 2, 0, 1,
              [] (const TN&, const DevicePatch& p)
              {
                  EXPECT_EQ (p.modules[1].onSecondHalf, 1);
                  EXPECT_EQ (p.modules[1].on, 0) << "the first unit's switch";
              }, 1, { 1, 2 } },
            { "turning the second unit off leaves the first unit on", 0, 2, 0, 0,
              [] (const TN&, const DevicePatch& p)
              {
                  // Both switches start at 1, so a handler that wrote the 0 to the whole module
                  // would be caught by the second check.
                  EXPECT_EQ (p.modules[1].onSecondHalf, 0);
                  EXPECT_EQ (p.modules[1].on, 1) << "the first unit's switch";
              }, 1, { 1, 2 }, nullptr, nullptr,
              [] (DevicePatch& p) { p.modules[1].on = p.modules[1].onSecondHalf = 1; } },
            { "a second unit in the switch mask toggles its second switch", 0, 2, 0, 1,
              [] (const TN&, const DevicePatch& p)
              {
                  // The setup puts unit 2 into the mask by setting bit 2 of values[6]. The report
                  // carries 1, yet the switch goes from 1 to 0, because a masked unit toggles and
                  // its value does not count.
                  EXPECT_EQ (p.modules[1].onSecondHalf, 0);
                  EXPECT_EQ (p.modules[1].on, 1) << "the first unit's switch";
              }, 1, { 1, 2 }, nullptr, nullptr,
              [] (DevicePatch& p) { p.values[6] |= 1u << 2; p.modules[1].on = p.modules[1].onSecondHalf = 1; } },
            { "an effect parameter", 0, 0, 2, 77,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.modules[0].params[0], 77u); }, 1, { 0 } },
            { "a parameter of a two-slot effect also refreshes its second unit", 0, 1, 4, 9,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.modules[1].params[2], 9u); }, 1, { 2, 1 } },
            { "a parameter past the module's is logged", 0, 0, 21, 9,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.modules[0].params, std::vector<uint32_t> (19, 0)); }, 1, {},
              nullptr, "Warning: PrmChange received for invalid index (mod: 0, param: 21)!" },
            { "the effect type is not stored", 0, 0, 1, 0x05000050,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.modules[0].effectId, distortion); }, 1 },
            { "a name character", 0, 9, 1, 'X',
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.name, "AX"); }, 8, {}, "patchListChanged" },
            { "a name character at the name's length appends", 0, 9, 2, 'C',
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.name, "ABC"); }, 8, {}, "patchListChanged" },
            { "a name never grows past ten characters", 0, 9, 12, 'Z',
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.name, "ABCDEFGHIJ"); }, 8, {}, nullptr,
              "Warning: PrmChange for a name character beyond", [] (DevicePatch& p) { p.name = "ABCDEFGHIJ"; } },
            { "the level", 0, 10, 0, 90,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.values[7], 90u); }, 2 },
            { "the level with first 1 is stored and not told", 1, 10, 0, 90,
              [] (const TN&, const DevicePatch& p) { EXPECT_EQ (p.values[7], 90u); }, 0 },
            { "the display window", 0, 10, 1, 2,
              [] (const TN&, const DevicePatch& p)
              {
                  // The report names the window's first slot, 2, and the other three count up from
                  // it. Comparing up to end() also fixes the length of values at twelve.
                  EXPECT_EQ ((std::vector<uint32_t> (p.values.begin() + 8, p.values.end())), (std::vector<uint32_t> { 2, 3, 4, 5 }));
              }, 10 },
            { "the tempo", 0, 10, 2, 133, [] (const TN& m, const DevicePatch&) { EXPECT_EQ (m.tempo.load(), 133); }, 4 },
            { "the tempo with first 1 changes nothing and tells nobody", 1, 10, 2, 133,
              [] (const TN& m, const DevicePatch&) { EXPECT_EQ (m.tempo.load(), 120); }, 0 },
            { "flag 10", 0, 10, 10, 1, [] (const TN& m, const DevicePatch&) { EXPECT_TRUE (m.globalFlag10.load()); }, 6 },
            { "flag 11", 0, 10, 11, 3, [] (const TN& m, const DevicePatch&) { EXPECT_TRUE (m.globalFlag11.load()); }, 6 },
            { "auto save", 0, 10, 15, 1, [] (const TN& m, const DevicePatch&) { EXPECT_TRUE (m.autoSave.load()); }, 5 },
            { "the tuner calibration", 0, 10, 12, 3,
              [] (const TN& m, const DevicePatch&) { EXPECT_EQ (m.tunerCalibration.load(), 3); }, 0, {}, "tunerStateChanged" },
            { "the monitor balance", 0, 10, 17, 60,
              [] (const TN& m, const DevicePatch&) { EXPECT_EQ (m.monitorBalance.load(), 60); }, 0, {}, "tunerStateChanged" },
            { "loopback", 0, 10, 19, 1,
              [] (const TN& m, const DevicePatch&) { EXPECT_EQ (m.loopback.load(), 1); }, 0, {}, "tunerStateChanged" },
            { "another patch-wide value is logged", 0, 10, 5, 1, unchanged, 0, {}, nullptr,
              "Warning: PrmChange::Other case not handled!" },
            { "a unit past the patch-wide one indexes nothing", 0, 60, 2, 1, unchanged, 0, {}, nullptr,
              "Warning: PrmChange received for invalid index (mod: 60, param: 2)!" },
            { "without an editing patch an effect report changes nothing", 0, 0, 2, 5, unchanged, 0, {}, nullptr, nullptr,
              {}, true },
            { "without an editing patch the tempo still changes", 0, 10, 2, 99,
              [] (const TN& m, const DevicePatch&) { EXPECT_EQ (m.tempo.load(), 99); }, 4, {}, nullptr, nullptr, {}, true },
        };
        return all;
    }

    // The parameter is a row's index in valueCases(), so the number at the end of a failing test's
    // name leads to the row.
    struct ParamChangeTableTest : PatchRepliesTest, ::testing::WithParamInterface<size_t>
    {
    };
}

TEST_P (ParamChangeTableTest, AReportChangesTheModelAndTellsTheListeners)
{
    const auto& c = valueCases()[GetParam()];
    SCOPED_TRACE (c.what);

    loadTable ({ editingImage ("AB") });
    // The report comes from the test, not from the pedal's edit buffer: the display refreshes it
    // asks for answer with no items, so that whenever they land they leave the switches alone.
    for (uint8_t unit = 0; unit < TN::unitCount; ++unit)
        rig.data.setDisplayItems (unit, {});
    {
        // The block ends before the report is handled, so the mutex is free again by then.
        const std::scoped_lock lock (model.patchMutex);
        if (c.setup)
            c.setup (model.patchTable.patches[0]);
        // The table holds one patch, so index 5 points at none: this is how a row gets a model
        // without an editing patch.
        if (c.withoutEditingPatch)
            model.patchTable.editingIndex = 5;
    }
    // Taken after the setup, so that a row expecting no change is compared with the patch the
    // handler really found.
    const auto before = patch (0);
    // A known start value: the row that reports 133 with first 1 expects to find 120 still there.
    model.tempo = 120;
    model.setState (DeviceState::Connected);
    // Drops whatever the preparation told, so that the entries checked below come from the report.
    listener.clear();
    const auto displayRequestsBefore = receivedOf (rig.pedal, SysExTemplate::FxDisplayParamRequest).size();

    LogCapture log;
    // Calling the handler directly makes this thread the input thread, which is what lets
    // notifiedHere tell immediate notifications from those sent by another thread.
    auto command = matched (CommandKey::PatchParamChangeListen, PedalPatchData::valueReport (c.first, c.unit, c.param, c.value));
    EXPECT_TRUE (model.patchCommandReceived (command, true));

    // A row with `unchanged` holds an empty std::function, which tests as false.
    if (c.check)
        c.check (model, patch (0));
    else
        expectSamePatch (patch (0), before);
    // Checked for ignored reports too: the line is logged whether or not the report has any
    // effect.
    EXPECT_TRUE (log.contains ("Change param received (" + std::to_string (c.first) + "): module " + std::to_string (c.unit)));
    if (c.logLine != nullptr)
    {
        EXPECT_TRUE (log.contains (c.logLine));
    }

    // The whole list is compared, so a notification told twice fails as well as a missing one.
    const auto kinds = notifiedHere ("editingPatchValueChanged");
    EXPECT_EQ (kinds, c.notifiedKind != 0 ? std::vector<int64_t> { c.notifiedKind } : std::vector<int64_t> {})
        << "value changes are told at once, on the thread that handles the report";
    // This one may arrive later from another thread, so it is waited for.
    if (c.asyncNotification != nullptr)
    {
        EXPECT_TRUE (listener.waitFor (c.asyncNotification));
    }

    // Display requests are queued by the handler; once a later request is answered they have gone out.
    flushQueue();
    std::vector<uint8_t> units;
    const auto requests = receivedOf (rig.pedal, SysExTemplate::FxDisplayParamRequest);
    // The pedal's list goes back to before the report, so counting starts at the size noted
    // earlier. Byte 5 of a request is the unit.
    for (size_t i = displayRequestsBefore; i < requests.size(); ++i)
        units.push_back (requests[i].getByte (5));
    // The order counts: a switch of the two-slot effect asks for units 1, 2, a parameter of its
    // first unit for 2, 1.
    EXPECT_EQ (units, c.displayUnits);
}

// Range leaves out its end, so the last index is size() - 1 and a new row is picked up without a
// change here.
INSTANTIATE_TEST_SUITE_P (EveryKind, ParamChangeTableTest, ::testing::Range (size_t { 0 }, valueCases().size()));

TEST_F (PatchRepliesTest, PushedReportsReachTheEditingPatchAndListenersMayReadTheTableMeanwhile)
{
    editPatch ("AB");
    model.setState (DeviceState::Connected);

    // A listener called on the MIDI input thread that reads the table from another thread, as a
    // page that hands its work to the message thread does: it must not find the table locked.
    struct ReadingDelegate : TonvaraDeviceDelegate
    {
        explicit ReadingDelegate (TN& m) : model (m) {}
        // Blocks the reporting thread on purpose: the handler is still inside its notification
        // while another thread asks for a copy of the patch. A read not done within two seconds
        // counts as blocked.
        void editingPatchValueChanged (uint32_t) override
        {
            auto reader = std::async (std::launch::async, [this] { return model.copyEditingPatch(); });
            const bool read = reader.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
            // The results are written on the input thread and polled by the test, hence a mutex of
            // their own.
            const std::scoped_lock lock (mutex);
            results.push_back (read);
        }
        std::vector<bool> readWhileNotified()
        {
            const std::scoped_lock lock (mutex);
            return results;
        }
        TN& model;
        std::mutex mutex;
        std::vector<bool> results;
    } reader (model);
    model.addListener (&reader);

    rig.patches.pushValue (0, 0, 2, 42);
    rig.patches.pushValue (0, 9, 0, 'Q');
    // Two reports, one parameter and one name character, give two calls. The message loop keeps
    // running during the wait.
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return reader.readWhileNotified().size() == 2; }, 3000));
    model.removeListener (&reader);

    EXPECT_EQ (patch (0).name, "QB");
    EXPECT_EQ (patch (0).modules[0].params[0], 42u);
    EXPECT_EQ (reader.readWhileNotified(), (std::vector<bool> { true, true }));
    EXPECT_TRUE (listener.waitFor ("patchListChanged"));
}

TEST_F (PatchRepliesTest, AScrollIsEchoedAndTheEchoIsApplied)
{
    editPatch ("AB");
    CommandRequest request;
    request.code = CommandKey::PatchParamScroll;
    // First, unit and param, then the value in five groups of seven bits, lowest first. 55 is
    // below 128, so it fits the first group and the rest stay 0.
    request.params = { 0, 10, 0, 55, 0, 0, 0, 0 };
    model.executeAndWait (request);

    EXPECT_EQ (patch (0).values[7], 55u);
    // One entry in total: the model tells the change once, although it both sent the scroll and
    // received the echo.
    EXPECT_EQ (listener.names(), (std::vector<std::string> { "editingPatchValueChanged" }));
}
