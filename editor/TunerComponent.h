#pragma once

#include "device/TonvaraDeviceDelegate.h"
#include "ui/PostedUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

class TN;

// The pedal's tuner while it is in tuner mode: a row of fifteen LEDs for the pitch deviation with an
// arrow on each side, the detected note or string, the reference pitch and, for the string tunings,
// the flat setting. It keeps no state: every paint shows the values the device model holds.
class TunerComponent : public juce::Component, public TonvaraDeviceDelegate
{
public:
    static constexpr int noNote = 12;
    static constexpr int inTune = 7;
    static constexpr int rowCount = 3;
    static constexpr int noteCount = 13;

    // The names of the notes (row 0), of the guitar strings (row 1) and of the bass strings (row 2).
    static const std::array<std::array<juce::String, noteCount>, rowCount>& noteNames();

    // What a paint shows for a set of tuner values; pure, for the paint and its tests.
    struct Display
    {
        std::array<bool, 15> lit {}; // LEDs 0 to 14, left to right; 7 is the centre
        bool leftArrow = false;
        bool rightArrow = false;
        bool flatSign = false;
        juce::String note;           // empty when the pedal reports a note or string outside the table
        juce::String referencePitch;
        juce::String flat;           // empty for the chromatic tuner
    };

    struct Values
    {
        uint32_t type = 0;        // 0 chromatic, else a string tuning
        uint32_t note = noNote;
        uint32_t deviation = inTune;
        uint32_t calibration = 0; // reference pitch 435 + this, in Hz
        uint32_t flat = 0;
        int32_t noteStyle = 0;    // 0 guitar strings, 1 bass strings
    };

    static Display displayFor (const Values& values);
    static Values valuesOf (const TN& model);

    explicit TunerComponent (TN& model);
    ~TunerComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    // Tuner data arrives on the model's broadcast thread: the repaint is posted.
    void tunerStateChanged (int what) override;

    bool isRepaintPosted() const noexcept { return repaintUpdate.isPosted(); }

private:
    TN& model;
    PostedUpdate repaintUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerComponent)
};
