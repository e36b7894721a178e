/*
 * Checks the pedal view against a model connected to a simulated pedal: which parameters its knobs
 * turn, what it shows, and which reports turning and pressing send. The fixture installs three
 * effects and a patch of five units, and each test adjusts these before it builds a view from
 * them. Reports arrive through the message loop, so a test acts on the view and then waits until
 * enough of them have come before comparing. Later tests put the view in a window and send events
 * through it, where pointer tracking across components matters.
 */
#include "device/TN.h"
#include "editor/EditorColours.h"
#include "editor/EffectPedalComponent.h"
#include "EditorTestHelpers.h"
#include "guisupport/PixelProbe.h"
#include "support/DeviceModelFixture.h"
#include "support/EditingModel.h"
#include "support/MessageLoop.h"
#include "support/PedalReports.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using editor_tests::mouseEvent;

namespace
{
    constexpr uint32_t driveId = 0x01000010;
    constexpr uint32_t chorusId = 0x02000020; // two units
    constexpr uint32_t tempoId = 0x1E000030;
    constexpr uint8_t patchWide = TN::patchWideUnit;

    using testing_support::Report;
    using testing_support::reportsReceived;

    DisplayItem item (const std::string& name, const std::string& value)
    {
        DisplayItem d;
        d.name = name;
        d.valueText = value;
        return d;
    }

    // Equal ranges without flags; a test then changes the one entry it is about.
    std::vector<KfxParamRange> ranges (size_t count, uint16_t max = 100)
    {
        return std::vector<KfxParamRange> (count, KfxParamRange { max, 0, 0, 0 });
    }

    // A model with three installed effects and an editing patch of units 0 drive, 1-2 chorus, 3
    // tempo effect (marked in value field 6), 4 empty.
    class PedalViewTest : public ::testing::Test
    {
    protected:
        PedalViewTest()
        {
            install ("DRIVE.KF2", driveId, "Drive", "DRIVE", ranges (6));
            install ("CHORUS.KF2", chorusId, "Ensemble9", "MOD", ranges (12));
            install ("TEMPO.KF2", tempoId, "Pulse", "TEMPO", ranges (4, 127));
            model.tempo = 120;

            patch.number = 0;
            patch.moduleCount = 5;
            // Five units but four modules: the two-unit chorus is one module with one extra slot,
            // and its second unit holds 1 instead of an id. From there on the two indexes differ,
            // so the tempo effect is unit 3 but module 2.
            patch.effectIds = { driveId, chorusId, 1, tempoId, 0 };
            patch.modules = { module (driveId, { 10, 20, 30, 40, 50 }), module (chorusId, std::vector<uint32_t> (12, 7), 1),
                              module (tempoId, { 1, 2, 3, 4 }), module (0, {}) };
            // Bit n stands for unit n, so 1 << 3 marks the tempo effect.
            patch.values[6] = 1u << 3;
            patch.values[8] = 0;
            patch.values[9] = 1;
            patch.values[10] = 2;
            patch.values[11] = 3;
            // The four display items belong to knob positions, not to parameters.
            testing_support::setEditingPatch (model, patch, { item ("A", "1"), item ("B", "2"), item ("C", "3"), item ("D", "4") });
        }

        // Installing again under the same file name gives the effect new ranges or flags. Tests do
        // so before they build the view that should show them.
        void install (const std::string& file, uint32_t id, const std::string& name, const std::string& category,
                      std::vector<KfxParamRange> paramRanges, uint32_t info = 0)
        {
            testing_support::installEffect (model, file, id, name, category, std::move (paramRanges), info);
        }

        static PatchModule module (uint32_t id, std::vector<uint32_t> params, uint8_t extra = 0)
        {
            PatchModule m;
            m.effectId = id;
            m.params = std::move (params);
            m.extraSlots = extra;
            m.on = 1;
            return m;
        }

        // effectIndex counts modules and unit counts units, so the tempo effect is (2, 3). part is
        // 0 for a whole pedal, 1 for the left half and 2 for the right half. The view is given the
        // address of the fixture's patch, so it must not outlive the fixture.
        std::unique_ptr<EffectPedalComponent> view (int effectIndex, int unit, int part)
        {
            auto v = std::make_unique<EffectPedalComponent> (model, &patch, effectIndex, unit, part);
            v->setSize (240, 260);
            return v;
        }

        std::vector<int> paramIndexes (const EffectPedalComponent& v)
        {
            std::vector<int> result;
            // A dummy becomes -1 instead of being left out, so the list keeps the knob positions.
            for (const auto& r : v.getKnobRecords())
                result.push_back (r.isDummy() ? -1 : r.paramIndex);
            return result;
        }

        // The reports the pedal received once it has count of them (bounded).
        std::vector<Report> waitForReports (size_t count)
        {
            testing_support::runMessageLoopUntil ([&] { return reportsReceived (rig.pedal).size() >= count; });
            return reportsReceived (rig.pedal);
        }

        // Value reports other than display-window moves.
        std::vector<Report> edits (size_t count)
        {
            // Returns at least count reports unless the wait ends first, and more if more have
            // come, so comparing the whole vector also finds surplus ones. A report holds unit,
            // index and value.
            std::vector<Report> result;
            testing_support::runMessageLoopUntil ([&]
            {
                // Each pass reads the received reports from the start. Without clearing, earlier
                // ones would be in the result twice.
                result.clear();
                for (const auto& r : reportsReceived (rig.pedal))
                    if (! (r[0] == patchWide && r[1] == 1))
                        result.push_back (r);
                return result.size() >= count;
            });
            return result;
        }

        // model refers into rig, so rig has to be declared before it.
        testing_support::DeviceModelRig rig;
        TN& model = *rig.model;
        DevicePatch patch;
    };
}

TEST_F (PedalViewTest, KnobsTurnTheParametersOfTheirPartAndPage)
{
    auto whole = view (0, 0, 0);
    EXPECT_EQ (paramIndexes (*whole), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (whole->getKnobRecords()[1].value, 20u);
    EXPECT_EQ (whole->getKnobRecords()[1].name, "B") << "the display item by knob position";

    // A range flagged with bit 15 at position 5 is the fourth knob of the left half; the right half
    // starts one earlier and its fourth knob is the first flagged with bit 16 (none: 6).
    install ("CHORUS.KF2", chorusId, "Ensemble9", "MOD", [] { auto r = ranges (12); r[5].flags = 1u << 15; return r; }());
    auto left = view (1, 1, 1), right = view (1, 2, 2);
    // Parameter 3, displaced from the left half by 5, becomes the first knob of the right half, so
    // it can still be reached. Parameter 5 is on both.
    EXPECT_EQ (paramIndexes (*left), (std::vector<int> { 0, 1, 2, 5 }));
    EXPECT_EQ (paramIndexes (*right), (std::vector<int> { 3, 4, 5, 6 }));

    // Paged, second page (the second half is off): parameters 4..7 on a whole effect.
    install ("DRIVE.KF2", driveId, "Drive", "DRIVE", ranges (8), 1u << 2);
    // A page has four knobs, so the second one starts at parameter 4.
    patch.modules[0].onSecondHalf = 1;
    patch.modules[0].params = { 1, 2, 3, 4, 5, 6 };
    auto paged = view (0, 0, 0);
    EXPECT_NE (paged->getFlags() & EffectPedalComponent::PedalPaged, 0u);
    EXPECT_EQ (paramIndexes (*paged), (std::vector<int> { 4, 5, 6, 7 }));
    // Knob 2 of this page is parameter 4 + 2 = 6, while the module has values for 0 to 5 only.
    EXPECT_EQ (paged->getKnobRecords()[2].value, 0u) << "a parameter past the module's values reads 0";

    // Positions past the reported ranges are hidden dummies.
    install ("DRIVE.KF2", driveId, "Drive", "DRIVE", ranges (2));
    patch.modules[0].onSecondHalf = 0;
    auto few = view (0, 0, 0);
    EXPECT_EQ (paramIndexes (*few), (std::vector<int> { 0, 1, -1, -1 }));
    EXPECT_TRUE (few->getKnob (1).isVisible());
    EXPECT_FALSE (few->getKnob (2).isVisible());
}

TEST_F (PedalViewTest, TheRightHalfNeverReadsTheUnitBeforeUnitZero)
{
    // A right half looks to the unit before its own, which for unit 0 would be index -1. The
    // looper state must then be 0, and the four knob records must still be there.
    auto odd = view (0, 0, 2);
    EXPECT_EQ (odd->getFaceState().looperState, 0u);
    EXPECT_EQ (odd->getKnobRecords().size(), 4u);
}

TEST_F (PedalViewTest, TheTempoKnobCovers40To250AndSendsTheTempo)
{
    auto v = view (2, 3, 0);
    ASSERT_EQ (v->getKnobRecords().size(), 4u);
    const auto& tempo = v->getKnobRecords()[2];
    EXPECT_TRUE (tempo.isTempo);
    EXPECT_EQ (tempo.valueText, "120");
    // The knob runs from 0 to 1 over 250 - 40 = 210 steps, so 120 sits at (120 - 40) / 210.
    EXPECT_NEAR (v->getKnob (2).getValue(), 80.0 / 210.0, 1e-9);
    EXPECT_NEAR (v->getKnob (2).getInterval(), 1.0 / 210.0, 1e-12);

    v->getKnob (2).setValue (0.5, juce::sendNotificationSync);
    // 40 + 0.5 x 210 = 145. The tempo belongs to the whole patch, so the report names the
    // patch-wide unit and not unit 3.
    EXPECT_EQ (edits (1).back(), (Report { patchWide, 2, 145 }));
    EXPECT_EQ (model.tempo.load(), 145);
    // Read from the view again, so the check does not depend on whether the turn rebuilt the
    // records.
    EXPECT_EQ (v->getKnobRecords()[2].valueText, "145");

    model.tempo = 40;
    // The model's new tempo is brought to the knob by a refresh; 40 and 250 must land exactly on
    // its ends.
    v->refreshKnobs();
    EXPECT_DOUBLE_EQ (v->getKnob (2).getValue(), 0.0);
    model.tempo = 250;
    v->refreshKnobs();
    EXPECT_DOUBLE_EQ (v->getKnob (2).getValue(), 1.0);
}

TEST_F (PedalViewTest, AKnobTurnSendsItsParameterAndARangeOfZeroSendsZero)
{
    // With a maximum of 0 neither the step 1 / max nor the position value / max can be worked out,
    // so both have to come out as 0.
    install ("DRIVE.KF2", driveId, "Drive", "DRIVE", [] { auto r = ranges (6); r[1].max = 0; return r; }());
    auto v = view (0, 0, 0);
    EXPECT_EQ (v->getKnob (0).getMouseDragSensitivity(), 125);
    EXPECT_EQ (v->getKnob (1).getInterval(), 0.0);
    EXPECT_EQ (v->getKnob (1).getMouseDragSensitivity(), 125);
    EXPECT_DOUBLE_EQ (v->getKnob (1).getValue(), 0.0) << "a value above the maximum shows 0";
    // Value 10 of 100. The module's second value, 20, is above its maximum of 0 and is not clamped
    // to the top but shown as 0.
    EXPECT_DOUBLE_EQ (v->getKnob (0).getValue(), 0.1);
    EXPECT_TRUE (v->getKnob (0).getVelocityModeIsSwappable());

    v->getKnob (0).setValue (0.5, juce::sendNotificationSync);
    v->getKnob (1).setValue (0.7, juce::sendNotificationSync);
    // The index in a report is the parameter plus 2: knob 0 sends 0.5 x 100 = 50 at index 2, knob
    // 1 sends 0.7 x 0 = 0 at index 3.
    EXPECT_EQ (edits (2), (std::vector<Report> { { 0, 2, 50 }, { 0, 3, 0 } }));
}

TEST_F (PedalViewTest, ADraggedKnobIsLeftAloneAndItsFinalValueIsSentAgain)
{
    auto v = view (0, 0, 0);
    v->setVisible (true);
    auto& knob = v->getKnob (0);
    // No mouse-up follows, so the slider counts as dragged until releaseKnobs() ends it.
    knob.mouseDown (mouseEvent (knob, { 27, 27 }, { 27, 27 }, false));
    knob.setValue (0.3, juce::sendNotificationSync);
    // The patch still holds 10, so an ordinary refresh would pull the knob back to 0.1 under the
    // user's hand.
    v->refreshKnobs();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3) << "not reset while dragged";
    // One report so far, so the second one below can only come from the release.
    ASSERT_EQ (edits (1).size(), 1u);

    v->releaseKnobs(); // ends the drag: the final value goes again
    EXPECT_EQ (edits (2), (std::vector<Report> { { 0, 2, 30 }, { 0, 2, 30 } }));
    v->refreshKnobs();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.1) << "the model's value once the drag ended";
}

TEST_F (PedalViewTest, FootSwitchSendsPressReleaseAndQuickSecondPresses)
{
    auto v = view (0, 0, 0);
    v->footSwitchEdge (true, 100); // the first press is never a second one
    // The button clicks either on mouse down or on mouse up. The view switches this over at each
    // edge, so a single click of the mouse gives both a press and a release.
    EXPECT_FALSE (v->getSwitchButton().getTriggeredOnMouseDown()) << "the release comes next";
    v->footSwitchEdge (false, 180);
    EXPECT_TRUE (v->getSwitchButton().getTriggeredOnMouseDown());
    v->footSwitchEdge (true, 599);  // 499 ms after the press
    v->footSwitchEdge (false, 650);
    // 1401 ms after the last press, so this is an ordinary press again.
    v->footSwitchEdge (true, 2000);
    v->footSwitchEdge (false, 2100);
    // The time runs from press to press, whatever the releases between: 599 - 100 = 499 is quick
    // and sends 2, while 2500 - 2000 = 500 is just too late and sends 1.
    v->footSwitchEdge (true, 2500); // 500 ms
    v->footSwitchEdge (false, 2600);

    std::vector<uint32_t> states;
    for (const auto& r : edits (8))
        states.push_back (r[2]);
    EXPECT_EQ (states, (std::vector<uint32_t> { 1, 0, 2, 0, 1, 0, 1, 0 }));
}

TEST_F (PedalViewTest, ALooperShowsItsParametersForTwoSecondsAfterAKnobTurn)
{
    // Bit 0 of this field marks unit 0 as a looper.
    patch.values[5] = 1u << 0;
    {
        // The display values are guarded by this mutex. The braces give it back before the view is
        // built.
        const std::scoped_lock lock (model.patchMutex);
        model.displayParams[0].state = LooperState::play;
    }
    auto v = view (0, 0, 0);
    EXPECT_NE (v->getFlags() & EffectPedalComponent::PedalLooper, 0u);
    EXPECT_EQ (v->getFaceState().on, 1);
    EXPECT_EQ (PedalFace::windowViewOf (v->getFaceState()), PedalFace::WindowView::looper);

    // A looper's window normally shows the looper, so turning a knob has to switch it to the
    // parameters for a while, or the user would not see the value change.
    v->getKnob (0).setValue (0.5, juce::sendNotificationSync);
    EXPECT_TRUE (v->isShowingKnobs());
    EXPECT_TRUE (v->isTimerRunning());
    EXPECT_EQ (v->getTimerInterval(), EffectPedalComponent::parameterViewMs);
    EXPECT_EQ (PedalFace::windowViewOf (v->getFaceState()), PedalFace::WindowView::parameters);

    // Called directly instead of waiting for the interval. The callback has to stop the timer
    // itself, because a running timer fires again and again.
    v->timerCallback();
    EXPECT_FALSE (v->isShowingKnobs());
    EXPECT_FALSE (v->isTimerRunning());
    EXPECT_EQ (PedalFace::windowViewOf (v->getFaceState()), PedalFace::WindowView::looper);

    {
        const std::scoped_lock lock (model.patchMutex);
        model.displayParams[0].state = LooperState::stop;
    }
    // The view keeps the state it loaded, so the stop shows after loading again. The module's own
    // on is still 1; the looper state overrides it.
    v->loadEffect (patch);
    EXPECT_EQ (v->getFaceState().on, 0) << "a stopped looper is off";
}

TEST_F (PedalViewTest, AnEmptyUnitShowsTheEmptyFace)
{
    // Module 3 sits at unit 4 and has the effect id 0, an empty unit.
    auto v = view (3, 4, 0);
    EXPECT_NE (v->getFlags() & EffectPedalComponent::PedalEmpty, 0u);
    const auto image = v->createComponentSnapshot (v->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (pixels::anyDiffers (image, { 18, 56, 203, 24 }, EditorColours::lightInk)) << "the band";
    EXPECT_TRUE (pixels::near (image.getPixelAt (160, 45), EditorColours::lightInk)) << "no name plate";
}

TEST_F (PedalViewTest, TheTypeButtonAsksForTheChooserExceptOnTheRightHalf)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;

    auto v = view (0, 0, 0);
    v->addChangeListener (&counter);
    // triggerClick() only posts the click and change messages are delivered later too, so nothing
    // has been counted when this call returns.
    v->getTypeButton().triggerClick();
    testing_support::runMessageLoopUntil ([&] { return counter.count == 1; });
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ (v->getTypeButton().getBounds(), juce::Rectangle<int> (100, 3, 60, 16));

    auto right = view (1, 2, 2);
    // The button object exists but was not added to the pedal; without a parent it can be neither
    // seen nor clicked here.
    EXPECT_EQ (right->getTypeButton().getParentComponent(), nullptr);
}

TEST_F (PedalViewTest, KnobsWithoutARecordAreNeitherShownNorTurned)
{
    // The unit's display values have not come from the pedal: the view has no knob records.
    {
        const std::scoped_lock lock (model.patchMutex);
        model.displayParams.clear();
    }
    auto v = view (0, 0, 0);
    v->setVisible (true);
    // An ASSERT, because with records present the knobs would rightly be visible and the loop
    // would fail for another reason.
    ASSERT_TRUE (v->getKnobRecords().empty());
    for (int k = 0; k < EffectPedalComponent::knobCount; ++k)
    {
        EXPECT_FALSE (v->getKnob (k).isVisible()) << "knob " << k;
        EXPECT_FALSE (v->getKnob (k).isEnabled()) << "knob " << k;
    }
    const auto image = v->createComponentSnapshot (v->getLocalBounds(), true, 1.0f);
    // A hidden knob keeps its bounds, so they still tell where it would have been drawn.
    const auto knobArea = v->getKnob (1).getBounds().reduced (4);
    EXPECT_FALSE (pixels::anyDiffers (image, knobArea, EditorColours::pedalBody, 8)) << "the body, no knob";

    // Once the values have come, the knobs are live.
    {
        const std::scoped_lock lock (model.patchMutex);
        // One default entry per unit is enough for the view to build its records; the texts may
        // still be empty.
        model.displayParams.assign (TN::unitCount, {});
    }
    v->loadEffect (patch);
    v->refreshKnobs();
    EXPECT_TRUE (v->getKnob (1).isVisible());
    EXPECT_TRUE (v->getKnob (1).isEnabled());
}

namespace
{
    // The view in a window of its own, fed mouse events as the window system delivers them.
    struct WindowedView
    {
        explicit WindowedView (std::unique_ptr<EffectPedalComponent> v) : view (std::move (v))
        {
            // Only a component on the desktop has a peer. Events sent through it pass the
            // toolkit's own hit testing and button tracking, which direct calls of mouseDown()
            // leave out.
            view->addToDesktop (0);
            view->setVisible (true);
        }

        void mouse (juce::Point<int> at, juce::ModifierKeys mods)
        {
            // Event times have to rise. A test adds to time itself when it wants a longer pause.
            time += 20;
            view->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                               juce::MouseInputSource::defaultPressure, 0.0f, time);
        }

        std::unique_ptr<EffectPedalComponent> view;
        juce::int64 time = juce::Time::currentTimeMillis();
    };
}

TEST_F (PedalViewTest, ReleasingTheKnobsOfAViewLeavesAnotherViewsHiddenPointerDragAlone)
{
    // Both views depend on the desktop's one main mouse source, so a careless release in one could
    // end the pointer state the other has set up.
    auto b = view (2, 3, 0);
    b->setVisible (true);
    auto& other = b->getKnob (0);
    // A turn of b's knob, over: its slider remembers it was dragged.
    other.mouseDown (mouseEvent (other, { 27, 27 }, { 27, 27 }, false));
    other.mouseUp (mouseEvent (other, { 27, 20 }, { 27, 27 }, true, {}));
    ASSERT_FALSE (b->isDragging());

    // a's knob turned with Ctrl: the knob hides the pointer while it turns.
    WindowedView windowed (view (0, 0, 0));
    auto& a = *windowed.view;
    const auto centre = a.getKnob (0).getBounds().getCentre();
    // The knobs let a modifier swap velocity mode in. In that mode a slider hides the pointer and
    // lets it move without bounds.
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    // Ctrl held, as the window system reports it to the toolkit.
    const struct HeldKeys
    {
        explicit HeldKeys (juce::ModifierKeys keys) { juce::ModifierKeys::currentModifiers = keys; }
        // The modifiers are global. The destructor resets them even when an ASSERT leaves the test
        // early, so no later test runs with Ctrl held.
        ~HeldKeys() { juce::ModifierKeys::currentModifiers = {}; }
    } held (ctrl);
    windowed.mouse (centre, ctrl);
    windowed.mouse (centre, ctrlLeft);
    windowed.mouse (centre + juce::Point<int> (12, -12), ctrlLeft);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Both have to hold before b is released, or the checks after it would say nothing.
    ASSERT_TRUE (a.isDragging());
    ASSERT_TRUE (source.isUnboundedMouseMovementEnabled());

    // b is not being dragged, but its slider has an earlier drag behind it. Ending that one again
    // must not switch off the unbounded movement of the shared source.
    b->releaseKnobs(); // as the page does for every view not dragged
    EXPECT_TRUE (source.isUnboundedMouseMovementEnabled()) << "a's drag goes on with its pointer hidden";
    EXPECT_TRUE (a.isDragging());

    a.releaseKnobs();
    EXPECT_FALSE (a.isDragging());
    EXPECT_FALSE (source.isUnboundedMouseMovementEnabled());
    // Sends the button-up, so the shared mouse source is not left pressed for later tests.
    windowed.mouse (centre, {});
}

TEST_F (PedalViewTest, AFootSwitchPressReleasedAwayFromTheSwitchIsReleasedOnThePedal)
{
    WindowedView windowed (view (0, 0, 0));
    auto& v = *windowed.view;
    const auto onSwitch = v.getSwitchButton().getBounds().getCentre();
    const juce::Point<int> away { 5, 5 };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    // A move without buttons first, so the pointer is already over the switch when the button goes
    // down.
    windowed.mouse (onSwitch, {});
    windowed.mouse (onSwitch, left);  // press
    windowed.mouse (away, left);      // dragged off the switch
    windowed.mouse (away, {});        // released there
    // A button that clicks on mouse up does so only with the pointer still over it, so this
    // release gives no click. The view has to notice it by itself, or the switch would stay held
    // and the next press would be taken for the release.
    EXPECT_FALSE (v.isSwitchHeld());
    EXPECT_TRUE (v.getSwitchButton().getTriggeredOnMouseDown()) << "the next press is a press";

    // The next click, well after, is a whole click.
    windowed.time += 1000;
    windowed.mouse (onSwitch, {});
    windowed.mouse (onSwitch, left);
    windowed.mouse (onSwitch, {});

    // A press (1, or 2 for one soon after the last) and its release.
    std::vector<uint32_t> states;
    // Four reports: press and release of the click that was dragged away, then of the whole click.
    for (const auto& r : edits (4))
        states.push_back (r[2]);
    ASSERT_EQ (states.size(), 4u);
    EXPECT_EQ (states[0], 1u);
    EXPECT_EQ (states[1], 0u);
    EXPECT_NE (states[2], 0u) << "the next press is sent as one";
    EXPECT_EQ (states[3], 0u);
}

TEST_F (PedalViewTest, AViewRemovedWhileItsSwitchIsHeldReleasesIt)
{
    auto v = view (0, 0, 0);
    v->footSwitchEdge (true, 100);
    // Destroying the view has to send the missing release, or the pedal would go on seeing a
    // pressed switch with nothing left to let it go.
    v.reset();
    std::vector<uint32_t> states;
    for (const auto& r : edits (2))
        states.push_back (r[2]);
    EXPECT_EQ (states, (std::vector<uint32_t> { 1, 0 }));
}
