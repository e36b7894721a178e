/*
 * Builds the page of tuner and USB audio settings and passes each change to the device model. The
 * constructor copies the model's stored values into the controls without notifications, so opening
 * the page sends nothing for them. After that the listener callbacks turn a control's state into a
 * parameter value and hand it to SetGlobalParam. List entries use ids from 1 up, or from
 * firstCalibrationId, because a combo box keeps 0 for no selection; the callbacks subtract that
 * base again. The flat list depends on the tuner type and is refilled when the type changes to or
 * from chromatic.
 */
#include "editor/DeviceSettingsComponent.h"

#include "device/TN.h"
#include "ui/AppFonts.h"
#include "ui/ControlStyle.h"
#include "ui/Palette.h"

namespace
{
    struct ScaleLabel
    {
        const char* text;
        juce::Rectangle<int> bounds;
    };

    // The first row stands under the monitor balance slider, the second under the recording gain
    // slider. The constructor creates the labels in this order and resized places them by the same
    // index.
    const ScaleLabel scaleLabelTable[] = {
        { "DIRECT", { 218, 325, 70, 16 } }, { "50", { 288, 325, 40, 16 } },   { "DAW", { 328, 325, 70, 16 } },
        { "-6 dB", { 218, 380, 70, 16 } },  { "0 dB", { 288, 380, 40, 16 } }, { "+6 dB", { 328, 380, 70, 16 } },
    };

    // The position is the value sent to the device: "OPEN A" is entry 2, has id 3 in the box and
    // is sent as 2. Reordering the names would change what each one selects.
    const char* const guitarTypes[] = { "CHROMATIC", "GUITAR", "OPEN A", "OPEN D", "OPEN E", "OPEN G", "DADGAD" };
    const char* const bassTypes[] = { "CHROMATIC", "BASS" };
    // Holds for both lists, as each begins with "CHROMATIC".
    constexpr int chromaticTypeId = 1;
}

DeviceSettingsComponent::DeviceSettingsComponent (TN& deviceModel) : model (deviceModel)
{
    setUpLabel (tunerLabel, "TUNER", 17.0f, juce::Justification::centredLeft);
    setUpLabel (typeLabel, "TYPE", 15.0f, juce::Justification::centredRight);
    setUpLabel (flatLabel, "FLAT", 15.0f, juce::Justification::centredRight);
    setUpLabel (calibrationLabel, "CALIBRATION", 15.0f, juce::Justification::centredRight);
    setUpLabel (outputSoundLabel, "OUTPUT SOUND", 15.0f, juce::Justification::centredRight);
    setUpLabel (usbAudioLabel, "USB AUDIO", 17.0f, juce::Justification::centredLeft);
    setUpLabel (monitorBalanceLabel, "MONITOR BALANCE", 15.0f, juce::Justification::centredRight);
    for (const auto& scale : scaleLabelTable)
    {
        scaleLabels.push_back (std::make_unique<juce::Label>());
        setUpLabel (*scaleLabels.back(), scale.text, 13.0f, juce::Justification::centred);
    }
    setUpLabel (recordingGainLabel, "RECORDING GAIN", 15.0f, juce::Justification::centredRight);
    setUpLabel (loopbackLabel, "LOOPBACK", 15.0f, juce::Justification::centredRight);

    bypassButton.setButtonText ("Bypass");
    muteButton.setButtonText ("Mute");
    setUpToggle (bypassButton);
    setUpToggle (muteButton);
    (model.bypassMute.load() == 1 ? muteButton : bypassButton).setToggleState (true, juce::dontSendNotification);

    calibrationBox.setName ("Calibration Dropdown");
    typeBox.setName ("Type Dropdown");
    flatBox.setName ("Flat Dropdown");
    for (auto* box : { &calibrationBox, &typeBox, &flatBox })
        setUpBox (*box);

    // Eleven entries, one per Hz. The model stores the distance from the first, so a stored 3
    // selects the fourth entry.
    for (int id = firstCalibrationId; id <= firstCalibrationId + 10; ++id)
        calibrationBox.addItem (juce::String (id) + " Hz", id);
    calibrationBox.setSelectedId (model.tunerCalibration.load() + firstCalibrationId, juce::dontSendNotification);

    const auto bass = model.tunerNoteStyle.load() != 0;
    // Counts up just for the list that is added, so either list starts at id 1.
    int typeId = 1;
    for (const auto* type : guitarTypes)
        if (! bass)
            typeBox.addItem (type, typeId++);
    for (const auto* type : bassTypes)
        if (bass)
            typeBox.addItem (type, typeId++);
    const auto storedTypeId = static_cast<int> (model.tunerType.load()) + 1;
    // The bass list has two entries, so a higher stored type falls back to the second: a stored 4
    // gives id 5, which becomes 2, "BASS".
    typeBox.setSelectedId (bass ? juce::jmin (storedTypeId, 2) : storedTypeId, juce::dontSendNotification);

    // Must come before the stored flat value is selected, because fillFlatList ends by selecting
    // the first entry.
    fillFlatList (model.tunerType.load() == 0);
    flatBox.setSelectedId (model.tunerFlat.load() + 1, juce::dontSendNotification);

    setUpSlider (monitorBalanceSlider, 100.0, juce::Slider::LinearHorizontal, model.monitorBalance.load());
    setUpSlider (recordingGainSlider, 12.0, juce::Slider::LinearBar, model.recordingGain.load());

    ControlStyle::styleTickBox (loopbackButton);
    loopbackButton.setToggleState (model.loopback.load() != 0, juce::dontSendNotification);
    loopbackButton.addListener (this);
    addAndMakeVisible (loopbackButton);

    // Calls resized, so it stands after the scale labels have been created.
    setSize (width, height);
}

DeviceSettingsComponent::~DeviceSettingsComponent()
{
    // The flat list's cleared selection may still be on its way.
    flatBox.removeListener (this);
}

void DeviceSettingsComponent::setUpLabel (juce::Label& label, const juce::String& text, float fontHeight,
                                          juce::Justification justification)
{
    ControlStyle::styleLabel (label, text, getAppFont (juce::Font::plain, fontHeight), justification);
    label.setBorderSize ({});
    addAndMakeVisible (label);
}

// Both buttons share one radio group, so switching one on switches the other off.
void DeviceSettingsComponent::setUpToggle (juce::ToggleButton& button)
{
    ControlStyle::styleRadioButton (button, outputRadioGroup);
    button.addListener (this);
    addAndMakeVisible (button);
}

void DeviceSettingsComponent::setUpBox (juce::ComboBox& box)
{
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setColour (juce::ComboBox::backgroundColourId, Palette::background);
    box.setColour (juce::ComboBox::arrowColourId, Palette::text);
    box.setColour (juce::ComboBox::textColourId, Palette::text);
    box.addListener (this);
    addAndMakeVisible (box);
}

void DeviceSettingsComponent::setUpSlider (juce::Slider& slider, double maximum, juce::Slider::SliderStyle style, int value)
{
    // The range has to be set before the value: a balance of 80 would otherwise be clipped to the
    // slider's default range. The listener is added after both, so the setup sends nothing.
    slider.setRange (0.0, maximum, 1.0);
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 30, 13);
    slider.setColour (juce::Slider::backgroundColourId, Palette::background);
    slider.setColour (juce::Slider::thumbColourId, Palette::text);
    slider.setValue (value, juce::dontSendNotification);
    slider.addListener (this);
    addAndMakeVisible (slider);
}

// Refills the list and selects its first entry. If an entry was selected, the clear posts a change
// that arrives after this method has returned; comboBoxChanged then reads id 1 and sends flat
// value 0, so the device follows the reset. The entries "b x0" to "b x3" have ids 1 to 4 and send
// 0 to 3.
void DeviceSettingsComponent::fillFlatList (bool chromatic)
{
    flatBox.clear (juce::sendNotificationAsync);
    if (chromatic)
    {
        flatBox.addItem ("----", 1);
    }
    else
    {
        for (int step = 0; step < 4; ++step)
            flatBox.addItem ("b x" + juce::String (step), step + 1);
    }
    flatBox.setSelectedId (1, juce::dontSendNotification);
}

void DeviceSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void DeviceSettingsComponent::resized()
{
    tunerLabel.setBounds (44, 35, 200, 20);
    typeLabel.setBounds (78, 170, 120, 20);
    flatLabel.setBounds (78, 215, 120, 20);
    calibrationLabel.setBounds (78, 125, 120, 20);
    outputSoundLabel.setBounds (78, 80, 120, 20);
    bypassButton.setBounds (218, 78, 160, 22);
    muteButton.setBounds (338, 78, 160, 22);
    calibrationBox.setBounds (218, 125, 140, 24);
    typeBox.setBounds (218, 170, 140, 24);
    flatBox.setBounds (218, 215, 140, 24);
    usbAudioLabel.setBounds (44, 255, 200, 20);
    monitorBalanceLabel.setBounds (64, 300, 134, 18);
    // There is one label for each table entry, so the index fits both.
    for (size_t i = 0; i < scaleLabels.size(); ++i)
        scaleLabels[i]->setBounds (scaleLabelTable[i].bounds);
    recordingGainLabel.setBounds (64, 355, 134, 18);
    loopbackLabel.setBounds (64, 410, 134, 18);
    monitorBalanceSlider.setBounds (218, 298, 180, 24);
    recordingGainSlider.setBounds (218, 353, 180, 24);
    loopbackButton.setBounds (218, 410, 18, 18);
}

void DeviceSettingsComponent::buttonClicked (juce::Button* button)
{
    using Type = TN::GlobalParamType;
    // The button that the radio group switches off reports a click too; the toggle state check
    // lets just the one left on send its value.
    if (button == &bypassButton && bypassButton.getToggleState())
        model.SetGlobalParam (Type::TunerOutput, 0);
    else if (button == &muteButton && muteButton.getToggleState())
        model.SetGlobalParam (Type::TunerOutput, 1);
    else if (button == &loopbackButton)
        model.SetGlobalParam (Type::Loopback, loopbackButton.getToggleState() ? 1 : 0);
}

void DeviceSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    using Type = TN::GlobalParamType;
    const auto id = box->getSelectedId();
    if (box == &calibrationBox)
    {
        // Without this check an empty selection, id 0, would give a negative difference and wrap
        // to a huge unsigned value.
        if (id >= firstCalibrationId)
            model.SetGlobalParam (Type::TunerCalibration, static_cast<uint32_t> (id - firstCalibrationId));
    }
    else if (box == &typeBox)
    {
        if (id < chromaticTypeId)
            return;
        // The chromatic list has one entry and the other four, so the count tells which list is
        // showing.
        const auto wasChromatic = flatBox.getNumItems() == 1;
        const auto isChromatic = id == chromaticTypeId;
        model.SetGlobalParam (Type::TunerType, static_cast<uint32_t> (id - 1));
        // Going from "GUITAR" to "OPEN A" keeps the chosen flat, while a change to or from
        // "CHROMATIC" refills the list and resets it.
        if (wasChromatic != isChromatic)
            fillFlatList (isChromatic);
    }
    else if (box == &flatBox)
    {
        if (id >= 1)
            model.SetGlobalParam (Type::TunerFlat, static_cast<uint32_t> (id - 1));
    }
}

// The sliders move in steps of 1 from 0, so the cast to an unsigned integer loses nothing.
void DeviceSettingsComponent::sendSliderValue (juce::Slider* slider)
{
    using Type = TN::GlobalParamType;
    if (slider == &monitorBalanceSlider)
        model.SetGlobalParam (Type::MonitorBalance, static_cast<uint32_t> (monitorBalanceSlider.getValue()));
    else if (slider == &recordingGainSlider)
        model.SetGlobalParam (Type::RecordingGain, static_cast<uint32_t> (recordingGainSlider.getValue()));
}

void DeviceSettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    sendSliderValue (slider);
}

// Sends the value once more when the mouse is released, after the values already sent during the
// drag.
void DeviceSettingsComponent::sliderDragEnded (juce::Slider* slider)
{
    sendSliderValue (slider);
}
