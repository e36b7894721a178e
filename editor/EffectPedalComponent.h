#pragma once

#include "editor/KnobRecord.h"
#include "editor/PedalFace.h"
#include "ui/RTImageButton.h"
#include "ui/TNTransparentButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TN;
struct DevicePatch;

// One effect of the patch being edited, drawn as a stomp-box face: unit number, name and category,
// a display window with the pedal's own parameter display, four knobs, a lamp and a foot switch. A
// two-unit effect is shown by two views: its left half (part 1) and its right half (part 2).
//
// The view never changes its own copy of a value: knob turns and the foot switch go to the device
// model, and the screen follows when the pedal reports back and the page reloads the view. It reads
// the model only through copies (the patch it is given, the display values, the effect's ranges),
// on the message thread. Clicking "TYPE" sends a change message: the page opens the effect chooser.
class EffectPedalComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public juce::Timer,
                             public juce::ChangeBroadcaster
{
public:
    // Flag bits, rebuilt by loadEffect.
    enum Flag : uint32_t
    {
        PedalEmpty = 1u << 0,
        PedalOverflowA = 1u << 2,
        PedalOverflowB = 1u << 3,
        PedalMissing = 1u << 4,
        PedalTempoUnit = 1u << 5,
        PedalFaderStyle = 1u << 6,
        PedalLooper = 1u << 7,
        PedalPaged = 1u << 8,
        PedalRestricted = 1u << 9,
        PedalOutputEffect = 1u << 10
    };

    static constexpr uint32_t outputEffectId = 0x0BFFFFF0;
    static constexpr int knobCount = 4;
    // How long a knob turn on a looper or a running tempo unit shows the parameters.
    static constexpr int parameterViewMs = 2000;
    // A press at most this long after the previous one is a second press.
    static constexpr uint32_t secondPressMs = 499;

    EffectPedalComponent (TN& model, const DevicePatch* patch, int effectIndex, int unitIndex, int part);
    ~EffectPedalComponent() override;

    // Reloads name, category, id, flags, looper state and knob records from the patch (a copy the
    // page took), the effect's record and the model's display values. Stops early, keeping what it
    // had, when the effect, its module or the unit's display values are not there.
    void loadEffect (const DevicePatch& patch);
    // Sets the knobs from the records (not while a knob is dragged), then repaints.
    void refreshKnobs();
    // Ends a knob drag in progress (the page calls it when a parameter changed on the pedal). Only
    // the knob that holds the drag is released: a release runs the toolkit's end of a drag, which
    // would also end another view's drag with a hidden pointer.
    void releaseKnobs();

    // Set by the page while the effect chooser is open for this unit.
    std::atomic<bool> selected { false };

    int getEffectIndex() const noexcept { return effectIndex; }
    // Whether the user is dragging one of the knobs.
    bool isDragging() const noexcept { return draggedKnob.load() >= 0; }
    int getUnitIndex() const noexcept { return face.unitIndex; }
    int getPart() const noexcept { return face.part; }
    uint32_t getEffectId() const noexcept { return effectId; }
    uint32_t getFlags() const noexcept { return face.flags; }
    const std::vector<KnobRecord>& getKnobRecords() const noexcept { return face.knobRecords; }
    bool isShowingKnobs() const noexcept { return face.showKnobs; }
    // What paint draws (the selection as it is now).
    PedalFace::State getFaceState() const;

    juce::Slider& getKnob (int k) { return knobs[size_t (k)]; }
    juce::Button& getSwitchButton() { return switchButton; }
    juce::Button& getTypeButton() { return typeButton; }

    // One edge of a foot-switch click: down at the press, not down at the release, at the time
    // now (the millisecond counter). buttonClicked hands the switch's edges here. A release is
    // sent once per press, and only after one.
    void footSwitchEdge (bool down, uint32_t now);
    // Whether a press went to the pedal whose release has not.
    bool isSwitchHeld() const noexcept { return switchHeld; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void timerCallback() override;
    // The foot switch's mouse-up, wherever it lands: the button tells of a release only over
    // itself, and the pedal must hear the end of every press.
    void mouseUp (const juce::MouseEvent&) override;

private:
    int knobIndexOf (const juce::Slider* slider) const;

    TN& model;
    const int effectIndex;
    uint32_t effectId = 0;
    // Everything the face shows: unit, part, scale, name, category, flags, the lamps, the page, the
    // looper state, the knob records and whether a knob turn shows the parameters.
    PedalFace::State face;
    std::array<juce::Slider, knobCount> knobs;
    RTImageButton switchButton;
    TNTransparentButton typeButton;
    std::atomic<int> draggedKnob { -1 }; // the knob whose drag is under way, -1 none
    std::optional<uint32_t> lastPressMs; // none before the first press
    bool switchHeld = false;
    PedalFace::Fonts fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPedalComponent)
};
