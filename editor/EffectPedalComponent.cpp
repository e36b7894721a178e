/*
 * Shows one effect of a patch as a pedal face with knobs, a foot switch and a type button, and
 * turns mouse gestures on them into calls on the device model. The constructor reads the patch
 * once into the face state, and refreshKnobs then sets the sliders from the records held there.
 * Painting, layout, slider callbacks and the timer share that state, so loading has to come before
 * the first refresh. Slider changes go out as parameter or tempo edits, while presses and releases
 * of the switch pass through footSwitchEdge, which pairs them up.
 */
#include "editor/EffectPedalComponent.h"

#include "device/PatchPredicates.h"
#include "device/TN.h"
#include "editor/EditorImages.h"

#include <algorithm>

namespace
{
    // The width at which the layout numbers in resized() apply unscaled.
    constexpr double faceWidth = 240.0;
    constexpr uint32_t faderStyleInfoBit = 1u << 0;
    constexpr uint32_t pagedInfoBit = 1u << 2;

    // Value fields of the patch that mark units, one bit per unit.
    enum UnitMask : size_t
    {
        overflowA = 0,
        overflowB = 1,
        missing = 2,
        looper = 5,
        tempo = 6
    };

    // The range test comes before the narrowing to uint8_t: a unit of -1, which a right half at
    // unit 0 asks for, gives false instead of turning into unit 255.
    bool marked (const DevicePatch& patch, UnitMask mask, int unit)
    {
        return unit >= 0 && unit < int (TN::unitCount) && testModuleMask (uint8_t (unit), patch.values[mask]);
    }
}

EffectPedalComponent::EffectPedalComponent (TN& m, const DevicePatch* patch, int effectPosition, int unit, int viewPart)
    : model (m), effectIndex (effectPosition)
{
    // Set before loadEffect, which reads the unit and the part from the face.
    face.unitIndex = unit;
    face.part = viewPart;

    for (auto& knob : knobs)
    {
        knob.setRange (0.0, 1.0, 0.0);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.addListener (this);
        knob.setScrollWheelEnabled (false);
        addAndMakeVisible (knob);
    }

    const auto up = EditorImages::get (EditorImages::Id::switchUp);
    switchButton.setImages (up, up, EditorImages::get (EditorImages::Id::switchPressed), up);
    // The first click callback has to come on the press; footSwitchEdge then flips this setting at
    // each edge so that the release is called back too.
    switchButton.setTriggeredOnMouseDown (true);
    switchButton.addListener (this);
    // A button gives no click when the mouse is released outside it, so mouseUp listens here to
    // catch that release.
    switchButton.addMouseListener (this, false);
    addAndMakeVisible (switchButton);

    if (face.part != KnobRules::rightHalf)
    {
        typeButton.addListener (this);
        addAndMakeVisible (typeButton);
    }

    if (patch != nullptr)
        loadEffect (*patch);
    refreshKnobs();
}

EffectPedalComponent::~EffectPedalComponent()
{
    stopTimer();
    switchButton.removeMouseListener (this);
    // A view rebuilt away under a held switch still ends the press on the pedal.
    if (switchHeld)
        model.PressEffectSwitch (uint32_t (face.unitIndex), 0);
}

// Fills the face in stages and returns at the first thing the patch or the model can't supply,
// keeping what was set until then. An effect position past the patch's modules, for example, still
// gets its name and category but no flags or knob records.
void EffectPedalComponent::loadEffect (const DevicePatch& patch)
{
    const int unit = face.unitIndex;
    if (unit < 0 || unit >= int (TN::unitCount))
        return;

    const PatchEffectSources sources { model.installedEffects, model.bypassEffect, model.invalidEffect };
    const auto effects = getPatchEffects (patch, sources);
    if (effectIndex < 0 || size_t (effectIndex) >= effects.size())
        return;
    const KfxEffect& record = *effects[size_t (effectIndex)];
    // The record's fields, copied under its lock: loaders and the pedal's replies write them.
    struct Fields { uint32_t id, info; std::string category; std::vector<KfxParamRange> ranges; };
    const auto fields = record.read ([] (const KfxEffectFields& f)
    {
        return Fields { f.effectId, f.infoValue, f.categoryName, f.paramRanges };
    });
    face.effectName = record.getDisplayName (false);
    effectId = fields.id;
    face.categoryName = fields.category;

    if (size_t (effectIndex) >= patch.modules.size())
        return;
    const auto& module = patch.modules[size_t (effectIndex)];
    face.on = module.on;
    face.secondOn = module.onSecondHalf;

    uint32_t f = 0;
    if ((fields.info & faderStyleInfoBit) != 0)
        f |= PedalFaderStyle;
    if ((fields.info & pagedInfoBit) != 0)
        f |= PedalPaged;
    if (isModuleEmpty (patch, uint8_t (unit)))
        f |= PedalEmpty;
    if (marked (patch, tempo, unit))
        f |= PedalTempoUnit;
    // A right half also counts as a looper when the unit to its left is marked, and it takes its
    // looper state from that unit below.
    if (marked (patch, looper, unit) || (face.part == KnobRules::rightHalf && marked (patch, looper, unit - 1)))
        f |= PedalLooper;
    if (effectId == outputEffectId)
        f |= PedalOutputEffect;
    if (marked (patch, overflowA, unit))
        f |= PedalOverflowA;
    if (marked (patch, overflowB, unit))
        f |= PedalOverflowB;
    if (isRestrictedModuleActive (patch, uint8_t (unit), sources, { model.globalFlag10.load(), model.globalFlag11.load() }))
        f |= PedalRestricted;
    if (marked (patch, missing, unit))
        f |= PedalMissing;
    face.flags = f;

    const auto display = model.getDisplayParams();
    if (size_t (unit) >= display.size())
        return;

    // With the second half on, pageA is 0, and a paged effect then maps its knobs to the
    // parameters of the second page.
    face.pageA = face.secondOn == 0 ? 1 : 0;
    if (face.part == KnobRules::rightHalf)
        face.looperState = unit >= 1 ? display[size_t (unit - 1)].state : 0;
    else
        face.looperState = display[size_t (unit)].state;
    // For a looper the running state replaces the module's own on value: idle and stop show as
    // off, states above idle other than stop as on.
    if ((f & PedalLooper) != 0)
        face.on = face.looperState > LooperState::idle && face.looperState != LooperState::stop ? 1 : 0;

    const auto& ranges = fields.ranges;
    const auto& items = display[size_t (unit)].items;
    // Read once, so that the tempo knobs of this load agree even if the tempo changes meanwhile.
    const uint32_t tempoNow = model.tempo.load();
    const bool secondPage = (f & PedalPaged) != 0 && face.pageA == 0;

    face.knobRecords.clear();
    // One record is pushed per pass, dummies included, so record k always belongs to knob k.
    for (int i = 0; i < knobCount; ++i)
    {
        const int p = KnobRules::parameterIndex (i, face.part, secondPage, ranges);
        KnobRecord knob;
        if (size_t (i) < items.size())
            knob.setDisplay (items[size_t (i)]);
        knob.isTempo = p >= 0 && isMaskedModule (patch, uint8_t (unit), uint8_t (p));

        if (p < 0 || size_t (p) >= ranges.size())
        {
            knob.name = KnobRecord::dummyName;
        }
        else
        {
            knob.range = ranges[size_t (p)];
            if (knob.isTempo)
            {
                knob.value = tempoNow;
                knob.valueText = std::to_string (tempoNow);
            }
            else
            {
                // A parameter past the module's values reads as 0.
                knob.value = size_t (p) < module.params.size() ? module.params[size_t (p)] : 0;
            }
        }
        // A knob without a parameter has p = -1, which would wrap to 255 in the cast; it is stored
        // as 0.
        knob.paramIndex = uint8_t (std::max (p, 0));
        face.knobRecords.push_back (std::move (knob));
    }
}

// While a knob is being dragged the sliders are left alone and the face is just repainted, so a
// refresh can't move the knob under the user's hand.
void EffectPedalComponent::refreshKnobs()
{
    if (! isDragging())
    {
        face.tempo = model.tempo.load();
        const bool faderStyle = (face.flags & PedalFaderStyle) != 0;
        const size_t count = std::min (knobs.size(), face.knobRecords.size());
        // A knob without a record (the unit's display values have not come) turns nothing: like a
        // dummy's, it is neither shown nor turned, and its column stays empty.
        for (size_t k = count; k < knobs.size(); ++k)
        {
            knobs[k].setVisible (false);
            knobs[k].setEnabled (false);
        }
        for (size_t k = 0; k < count; ++k)
        {
            const auto& record = face.knobRecords[k];
            auto& knob = knobs[k];
            const uint32_t top = KnobRules::top (record);
            // The slider runs from 0 to 1 in steps of one parameter value: a top of 100 gives
            // steps of 0.01. A top of 0 gets the interval 0, which avoids the division and means
            // no snapping.
            knob.setRange (0.0, 1.0, top == 0 ? 0.0 : 1.0 / double (top));
            knob.setVisible (! record.isDummy());
            knob.setEnabled (! record.isDummy());
            knob.setSkewFactor (1.0, faderStyle && KnobRules::isFaderParameter (record.range));
            // Linux has no command key: Ctrl and Alt switch the knobs to velocity mode.
            knob.setVelocityModeParameters (0.5, 0, 0.0, true,
                                            juce::ModifierKeys::Flags (juce::ModifierKeys::ctrlModifier
                                                                       | juce::ModifierKeys::altModifier));
            knob.setMouseDragSensitivity (KnobRules::dragSensitivity (top));
            // Comes after setRange because the slider snaps the value to its current range.
            // Without dontSendNotification, sliderValueChanged would send the loaded value back to
            // the model as an edit.
            knob.setValue (KnobRules::proportion (record, face.tempo), juce::dontSendNotification);
        }
    }
    repaint();
}

// Ends a drag in progress from code by handing the slider a made-up release without mouse buttons.
// The slider's own handling then leads to sliderDragEnded, which sends the last value and clears
// draggedKnob.
void EffectPedalComponent::releaseKnobs()
{
    const int k = draggedKnob.load();
    if (k < 0 || k >= knobCount)
        return;
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), {},
                               juce::ModifierKeys::currentModifiers.withoutMouseButtons(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                               this, this, now, {}, now, 1, false);
    knobs[size_t (k)].mouseUp (up);
}

PedalFace::State EffectPedalComponent::getFaceState() const
{
    auto state = face;
    state.selected = selected.load();
    return state;
}

// Sends 1 for a press, 0 for a release and 2 for a press within secondPressMs of the remembered
// one. With a window of 300, presses at 1000 and 1200 send 1 and then 2, and each release sends 0.
void EffectPedalComponent::footSwitchEdge (bool down, uint32_t now)
{
    // The next callback comes at the other edge of the click.
    switchButton.setTriggeredOnMouseDown (! down);
    const auto unit = uint32_t (face.unitIndex);
    if (! down && ! switchHeld)
        return; // released already, or never pressed
    // Set before the quick second press returns, so that its release, or the destructor, still
    // sends the 0.
    switchHeld = down;

    if (down && lastPressMs.has_value() && now - *lastPressMs <= secondPressMs)
    {
        // lastPressMs keeps the time of the first press here, so a third press is measured from
        // that one too.
        model.PressEffectSwitch (unit, 2);
        return;
    }
    model.PressEffectSwitch (unit, down ? 1 : 0);
    repaint();
    if (down)
        lastPressMs = now;
}

void EffectPedalComponent::paint (juce::Graphics& g)
{
    face.selected = selected.load();
    PedalFace::paint (g, face, getWidth(), fonts);
}

// Scales the layout by the width alone. At 240 wide the scale is 1, the margin 8 and the step
// int(232 * 0.25) = 58, which puts knob 0 at x = 8 and knob 1 at 66; the switch starts at 120 - 26
// = 94 and is 52 wide, so it is centred.
void EffectPedalComponent::resized()
{
    const int w = getWidth();
    const double s = w / faceWidth;
    face.scale = s;
    if (fonts.scale != s)
        fonts = PedalFace::Fonts (s);

    const int margin = int (8 * s);
    const int step = int ((w - margin) * 0.25);
    const int knobSize = std::max (0, int (54 * s));
    for (int k = 0; k < knobCount; ++k)
        knobs[size_t (k)].setBounds (margin + k * step, int (104 * s), knobSize, knobSize);

    const int switchSize = std::max (0, int (52 * s));
    switchButton.setBounds (int (w / 2 - 26 * s), int (206 * s), switchSize, switchSize);
    typeButton.setBounds (int (100 * s), int (3 * s), std::max (0, int (60 * s)), std::max (0, int (16 * s)));
}

void EffectPedalComponent::buttonClicked (juce::Button* button)
{
    // The change message is delivered asynchronously, after this click handler has returned.
    if (button == &typeButton)
        sendChangeMessage();
    else if (button == &switchButton)
        footSwitchEdge (switchButton.isMouseButtonDown (false), juce::Time::getMillisecondCounter());
}

int EffectPedalComponent::knobIndexOf (const juce::Slider* slider) const
{
    for (size_t k = 0; k < knobs.size(); ++k)
        if (&knobs[k] == slider)
            return int (k);
    return -1;
}

void EffectPedalComponent::sliderValueChanged (juce::Slider* slider)
{
    const int k = knobIndexOf (slider);
    if (k >= 0 && size_t (k) < face.knobRecords.size())
    {
        auto& record = face.knobRecords[size_t (k)];
        const double q = slider->getValue();
        if (record.isTempo)
        {
            const uint32_t v = KnobRules::tempoAt (q);
            // Tempo belongs to the whole device, so it is sent as a global parameter and not as an
            // edit of this effect.
            model.SetGlobalParam (TN::GlobalParamType::Tempo, v);
            record.valueText = std::to_string (v);
            refreshKnobs();
        }
        else
        {
            model.EditEffectParam (uint8_t (effectIndex), record.paramIndex, KnobRules::valueAt (record.range, q));
        }
    }

    // Loopers, and tempo units that are on, bring up their knobs when one is turned. Each further
    // change restarts the timer, so the knobs stay until parameterViewMs after the last one.
    if ((face.flags & PedalLooper) != 0 || ((face.flags & PedalTempoUnit) != 0 && face.on != 0))
    {
        face.showKnobs = true;
        startTimer (parameterViewMs);
        repaint();
    }
}

void EffectPedalComponent::sliderDragStarted (juce::Slider* slider)
{
    draggedKnob = knobIndexOf (slider);
}

void EffectPedalComponent::sliderDragEnded (juce::Slider* slider)
{
    // Sends the final value while the drag still counts as running; draggedKnob is cleared
    // afterwards.
    sliderValueChanged (slider);
    draggedKnob = -1;
}

void EffectPedalComponent::mouseUp (const juce::MouseEvent& e)
{
    // After a release over the button, its click has already cleared switchHeld, so the release
    // isn't sent twice.
    if (e.eventComponent == &switchButton && switchHeld)
        footSwitchEdge (false, juce::Time::getMillisecondCounter());
}

void EffectPedalComponent::timerCallback()
{
    // JUCE timers repeat until stopped; stopping here makes this a single timeout.
    stopTimer();
    face.showKnobs = false;
    repaint();
}
