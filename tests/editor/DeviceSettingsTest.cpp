/*
 * Drives the device settings dialog against a model on a test rig and checks two directions: what
 * the controls show for values stored in the model, and which parameter reports reach the pedal
 * when a control changes. The model's fields are set before a dialog is built, and its controls
 * are read right after. Reports arrive later than the change that caused them, so the tests fetch
 * them through sentSinceLastLook, which remembers how far the previous look got and returns just
 * the newer ones.
 */
#include "device/TN.h"
#include "editor/DeviceSettingsComponent.h"
#include "support/DeviceModelFixture.h"
#include "support/MessageLoop.h"
#include "support/PedalReports.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
    using Type = TN::GlobalParamType;
    using Sent = std::vector<std::pair<uint32_t, uint32_t>>; // (parameter, value) of the patch-wide unit

    constexpr uint32_t tunerCalibration = 12, tunerType = 13, tunerFlat = 14, tunerOutput = 16, monitorBalance = 17,
                       recordingGain = 18, loopback = 19;

    class DeviceSettingsTest : public ::testing::Test
    {
    protected:
        // What the dialog sent since the last call: the posted messages run, then a marker value goes
        // through the model's queue behind whatever the dialog queued.
        Sent sentSinceLastLook()
        {
            // Posted messages run in the order they were posted, so once this one has run, those
            // the dialog posted earlier have run too and their values are in the model's queue
            // ahead of the marker.
            bool ran = false;
            juce::MessageManager::callAsync ([&ran] { ran = true; });
            testing_support::runMessageLoopUntil ([&ran] { return ran; });
            // Without the marker an empty result could mean "nothing sent" as well as "not arrived
            // yet".
            model.SetGlobalParam (Type::MonitorBalance, marker);
            Sent values;
            testing_support::runMessageLoopUntil ([&] {
                // The whole record is read again on each poll, so the list starts empty or earlier
                // reports would count twice.
                values.clear();
                for (const auto& report : testing_support::reportsReceived (rig.pedal))
                    if (report[0] == TN::patchWideUnit)
                        values.emplace_back (report[1], report[2]);
                // The size test matters from the second call on: the previous marker is still the
                // last entry then and would end the wait at once. With seen at 3, the wait needs
                // at least a fourth value.
                return values.size() > seen && values.back() == std::pair<uint32_t, uint32_t> (monitorBalance, marker);
            });
            // Leaves out what earlier looks covered and the marker itself. With seen at 0, { a,
            // marker } gives { a } and seen becomes 2.
            Sent fresh (values.begin() + static_cast<long> (seen), values.end() - 1);
            seen = values.size();
            return fresh;
        }

        static std::vector<juce::String> itemsOf (const juce::ComboBox& box)
        {
            std::vector<juce::String> items;
            for (int i = 0; i < box.getNumItems(); ++i)
                items.push_back (box.getItemText (i));
            return items;
        }

        // Must differ from the balance values the tests send, or the dialog's own report could end
        // the wait early.
        static constexpr uint32_t marker = 99;
        testing_support::DeviceModelRig rig;
        // Declared after rig, because members are initialised in order and this one refers into
        // it.
        TN& model = *rig.model;
        // Counts the patch-wide reports of all earlier looks, their markers included.
        size_t seen = 0;
    };
}

TEST_F (DeviceSettingsTest, OpensOnTheStoredValuesAndSendsNothing)
{
    // The stored value counts up from 435 Hz, so 5 shows as 440 Hz.
    model.tunerCalibration = 5;
    // An index into the type list from 0: 2 is the third item, OPEN A.
    model.tunerType = 2;
    model.tunerFlat = 3;
    model.bypassMute = 1;
    model.monitorBalance = 40;
    model.recordingGain = 9;
    model.loopback = 1;
    DeviceSettingsComponent settings (model);
    EXPECT_EQ (settings.getWidth(), 535);
    EXPECT_EQ (settings.getHeight(), 475);
    EXPECT_EQ (settings.getCalibrationBox().getText(), "440 Hz");
    EXPECT_EQ (itemsOf (settings.getTypeBox()),
               (std::vector<juce::String> { "CHROMATIC", "GUITAR", "OPEN A", "OPEN D", "OPEN E", "OPEN G", "DADGAD" }));
    EXPECT_EQ (settings.getTypeBox().getText(), "OPEN A");
    EXPECT_EQ (itemsOf (settings.getFlatBox()), (std::vector<juce::String> { "b x0", "b x1", "b x2", "b x3" }));
    EXPECT_EQ (settings.getFlatBox().getText(), "b x3");
    EXPECT_TRUE (settings.getMuteButton().getToggleState());
    EXPECT_FALSE (settings.getBypassButton().getToggleState());
    EXPECT_EQ (settings.getMonitorBalanceSlider().getValue(), 40.0);
    EXPECT_EQ (settings.getRecordingGainSlider().getValue(), 9.0);
    EXPECT_TRUE (settings.getLoopbackButton().getToggleState());
    // Filling the controls must not pass for a change by the user.
    EXPECT_TRUE (sentSinceLastLook().empty());
}

TEST_F (DeviceSettingsTest, StoredValuesOutOfRangeShowNothingAndSendNothing)
{
    // No item stands for this value, so the box is left without a selection.
    model.tunerCalibration = 200;
    model.tunerType = 0;
    model.tunerFlat = 2; // not on the chromatic tuner's one-item list
    model.tunerNoteStyle = 1;
    model.recordingGain = 250;
    model.monitorBalance = 255;
    {
        // The block ends this dialog before the second one is built on the same model.
        DeviceSettingsComponent settings (model);
        EXPECT_EQ (settings.getCalibrationBox().getText(), "");
        EXPECT_EQ (itemsOf (settings.getFlatBox()), std::vector<juce::String> { "----" });
        EXPECT_EQ (settings.getFlatBox().getText(), "");
        // Each slider limits the stored value to its own range, so 250 shows as 12 and 255 as 100,
        // and the limited value is not sent back.
        EXPECT_EQ (settings.getRecordingGainSlider().getValue(), 12.0);
        EXPECT_EQ (settings.getMonitorBalanceSlider().getValue(), 100.0);
        EXPECT_TRUE (settings.getBypassButton().getToggleState());
        EXPECT_TRUE (sentSinceLastLook().empty());
    }
    model.tunerType = 5; // a guitar tuning stored on a bass pedal: shown as its one string tuning
    DeviceSettingsComponent bass (model);
    EXPECT_EQ (itemsOf (bass.getTypeBox()), (std::vector<juce::String> { "CHROMATIC", "BASS" }));
    EXPECT_EQ (bass.getTypeBox().getText(), "BASS");
    EXPECT_TRUE (sentSinceLastLook().empty());
}

// A move between CHROMATIC and a string tuning replaces the flat list and sends tunerFlat 0 after
// the type. A move between two string tunings sends the type alone.
TEST_F (DeviceSettingsTest, TypeChangesRebuildTheFlatListWhenTheyCrossChromatic)
{
    model.tunerType = 1; // GUITAR
    model.tunerFlat = 2;
    DeviceSettingsComponent settings (model);
    auto& type = settings.getTypeBox();
    auto& flat = settings.getFlatBox();

    // Item ids are one above the value sent, as id 0 means "no selection" in a combo box: id 3
    // sends 2. The synchronous notification runs the dialog's handler before this call returns.
    type.setSelectedId (3, juce::sendNotificationSync); // OPEN A
    EXPECT_EQ (sentSinceLastLook(), (Sent { { tunerType, 2 } }));
    EXPECT_EQ (flat.getText(), "b x2") << "left as it was";

    type.setSelectedId (1, juce::sendNotificationSync); // CHROMATIC
    EXPECT_EQ (sentSinceLastLook(), (Sent { { tunerType, 0 }, { tunerFlat, 0 } }));
    EXPECT_EQ (itemsOf (flat), std::vector<juce::String> { "----" });

    type.setSelectedId (7, juce::sendNotificationSync); // DADGAD
    EXPECT_EQ (sentSinceLastLook(), (Sent { { tunerType, 6 }, { tunerFlat, 0 } }));
    EXPECT_EQ (flat.getText(), "b x0");

    flat.setSelectedId (4, juce::sendNotificationSync);
    // Here the ids are the frequencies themselves: 445 is sent as 445 - 435 = 10.
    settings.getCalibrationBox().setSelectedId (445, juce::sendNotificationSync);
    EXPECT_EQ (sentSinceLastLook(), (Sent { { tunerFlat, 3 }, { tunerCalibration, 10 } }));
}

TEST_F (DeviceSettingsTest, BassTunerSwitchesBetweenChromaticAndBass)
{
    model.tunerNoteStyle = 1;
    DeviceSettingsComponent settings (model);
    // The same id rule holds on the two-item list: BASS has id 2 and sends 1.
    settings.getTypeBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (sentSinceLastLook(), (Sent { { tunerType, 1 }, { tunerFlat, 0 } }));
    EXPECT_EQ (itemsOf (settings.getFlatBox()), (std::vector<juce::String> { "b x0", "b x1", "b x2", "b x3" }));
    EXPECT_EQ (settings.getFlatBox().getText(), "b x0");
}

TEST_F (DeviceSettingsTest, OutputSoundSlidersAndLoopback)
{
    DeviceSettingsComponent settings (model);
    auto& bypass = settings.getBypassButton();
    auto& mute = settings.getMuteButton();
    ASSERT_TRUE (bypass.getToggleState());

    // triggerClick posts its click, so all three run in order inside the next look, ahead of the
    // marker.
    bypass.triggerClick(); // already on: sent again
    mute.triggerClick();
    bypass.triggerClick();
    EXPECT_EQ (sentSinceLastLook(), (Sent { { tunerOutput, 0 }, { tunerOutput, 1 }, { tunerOutput, 0 } }));
    EXPECT_TRUE (bypass.getToggleState());
    EXPECT_FALSE (mute.getToggleState());

    settings.getLoopbackButton().triggerClick();
    settings.getLoopbackButton().triggerClick();
    EXPECT_EQ (sentSinceLastLook(), (Sent { { loopback, 1 }, { loopback, 0 } }));

    auto& gain = settings.getRecordingGainSlider();
    gain.setValue (7.0, juce::sendNotificationSync);
    // Called directly, since no mouse drag is simulated. It sends 7 again although the value has
    // not changed.
    settings.sliderDragEnded (&gain); // the final value once more at the end of a drag
    settings.getMonitorBalanceSlider().setValue (63.0, juce::sendNotificationSync);
    EXPECT_EQ (sentSinceLastLook(), (Sent { { recordingGain, 7 }, { recordingGain, 7 }, { monitorBalance, 63 } }));
}
