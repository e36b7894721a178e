/*
 * Drives the page on which one patch is edited: a header of tools, an effect strip and a level
 * knob, a row of pedal views below it, and the patch list beside the clipboard at the bottom.
 * Notifications from the model only post an update, some leaving a pending value for it, and the
 * posted function later takes a fresh copy of the patch to rebuild or refresh the views. User
 * gestures go the other way, as direct model calls or as queued jobs that check the connection
 * again before they write. The add, delete and clip tools share one state, kept both in the button
 * toggles and in the strip's mode, so the two must change together. A mark on a pedal view tells
 * which unit the open effect chooser belongs to, and it has to survive a rebuild.
 */
#include "editor/EditorPageComponent.h"

#include "device/ClipFile.h"
#include "device/PatchPredicates.h"
#include "device/TN.h"
#include "editor/EditorPageColours.h"
#include "editor/EditorPageImages.h"
#include "editor/EffectPickerComponent.h"
#include "library/PatchTableReads.h"
#include "ui/AppFonts.h"
#include "ui/DeviceStateOverlay.h"
#include "ui/DragOutRules.h"
#include "ui/TNDialogComponent.h"

#include <cmath>

namespace
{
    using Img = EditorPageImages::Button;
    using State = EditorPageImages::State;

    // setTempoText appends this and editorShown strips it again, so that the user edits the bare
    // number.
    const juce::String bpmSuffix { " BPM" };
    // In a patch's effect ids this value stands for the second unit of a wide effect, a place for
    // which no effect can be chosen on its own.
    constexpr uint32_t secondHalfId = 1;

    bool isOn (const juce::Button& b) { return b.getToggleState(); }
    void setOff (juce::Button& b) { b.setToggleState (false, juce::dontSendNotification); }

    // The percentage is cut, not rounded: a load of 0.756 gives 75%. It is not capped either, so
    // 1.25 reads 125% while the bar drawn in paint stops at full.
    juce::String processorText (float load)
    {
        return juce::translate ("Processor") + " " + juce::String (static_cast<int> (load * 100.0f)) + "%";
    }
}

// Children are added invisible here; applyDeviceState at the end decides whether they show. The
// strip is given a function instead of a number, so it reads the model's current minLevel whenever
// it asks.
EditorPageComponent::EditorPageComponent (TN& m, juce::File clipboardFolder)
    : model (m),
      patchList (true, m),
      clipboard (m, std::move (clipboardFolder)),
      effectStrip ([&m] { return int (m.patchSupport.minLevel); }),
      tuner (m),
      tapClock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      stateUpdate ([this] { applyDeviceState(); }),
      patchUpdate ([this] { applyEditingPatchChanged(); }),
      statesUpdate ([this] { reloadPedals(); }),
      valueUpdate ([this] { applyValueChanges (pendingKinds.exchange (0)); }),
      tunerUpdate ([this]
      {
          // Takes the last stored state and clears it, so that when the tuner is entered and left
          // before this runs, only the later of the two is shown.
          const auto what = pendingTuner.exchange (0);
          if (what == TunerState::entered)
              showTuner (true);
          else if (what == TunerState::left)
              showTuner (false);
      }),
      listUpdate ([this]
      {
          // Takes over the name alone, without a rebuild. If the selected row has no patch, the
          // label keeps its text.
          if (const auto patch = PatchTableReads::copyPatch (model, patchList.getLastSelectedRow()))
              patchNameLabel.setText (juce::String (patch->name), juce::dontSendNotification);
      })
{
    // Negative sizes are fractions of the total width and positive ones are pixels: the patch list
    // takes 50 to 90 percent and prefers 75, the bar is 4 pixels wide and the clipboard 430.
    layout.setItemLayout (0, -0.5, -0.9, -0.75);
    layout.setItemLayout (1, 4, 4, 4);
    layout.setItemLayout (2, 430, 430, 430);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar> (&layout, 1, true);

    addChildComponent (patchList);
    addChildComponent (clipboard);
    addChildComponent (pedalHolder);
    // The false keeps the viewport from deleting the holder, which belongs to this page.
    pedalViewport.setViewedComponent (&pedalHolder, false);
    pedalViewport.setScrollBarsShown (false, true);
    addChildComponent (pedalViewport);
    effectStrip.addListener (this);
    addChildComponent (effectStrip);
    addChildComponent (*resizerBar);

    for (auto* label : { &patchNumberLabel, &patchNameLabel, &processorLabel, &tempoLabel })
    {
        label->setBorderSize ({});
        label->setEditable (false, false, false);
        label->setColour (juce::Label::textColourId, EditorPageColours::headerText);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        addChildComponent (*label);
    }
    patchNumberLabel.setFont (getAppFont (juce::Font::bold, 24.0f));
    patchNumberLabel.setJustificationType (juce::Justification::topLeft);
    patchNumberLabel.setText (juce::String (20).paddedLeft ('0', 3), juce::dontSendNotification);
    patchNameLabel.setText ("---", juce::dontSendNotification);
    patchNameLabel.setFont (getAppFont (juce::Font::bold, 24.0f));
    patchNameLabel.setJustificationType (juce::Justification::topLeft);
    // Replaces the setting made in the loop above: a double click opens the editor, and losing the
    // focus keeps the typed text instead of discarding it.
    patchNameLabel.setEditable (false, true, false);
    patchNameLabel.addListener (this);
    processorLabel.setText (processorText (0.0f), juce::dontSendNotification);
    processorLabel.setFont (getAppFont (juce::Font::plain, 14.0f));
    processorLabel.setJustificationType (juce::Justification::topLeft);
    tempoLabel.setText ("120" + bpmSuffix, juce::dontSendNotification);
    tempoLabel.setFont (getAppFont (juce::Font::plain, 12.0f));
    tempoLabel.setJustificationType (juce::Justification::centredTop);
    tempoLabel.setEditable (false, true, false);
    tempoLabel.addListener (this);
    tempoLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::white);
    tempoLabel.setColour (juce::Label::textWhenEditingColourId, EditorPageColours::tempoEditorText);
    tempoLabel.setColour (juce::Label::outlineWhenEditingColourId, EditorPageColours::tempoEditorOutline);

    levelSlider.setRange (0.0, 120.0, 1.0);
    levelSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 30, 13);
    levelSlider.addListener (this);
    addChildComponent (levelSlider);

    fullSizeButton.setImages (EditorPageImages::get (Img::fullSize, State::normal), EditorPageImages::get (Img::fullSize, State::over),
                              EditorPageImages::get (Img::fullSize, State::down), EditorPageImages::get (Img::fullSize, State::disabled));
    // This button flips its own state on a click, so buttonClicked only has to lay the page out
    // again. The tool buttons are flipped by setTool, and the tuner button by showTuner.
    fullSizeButton.setClickingTogglesState (true);
    fullSizeButton.addListener (this);
    addChildComponent (fullSizeButton);

    setupToolButton (addButton, juce::translate ("ADD"), int (Img::add));
    setupToolButton (deleteButton, juce::translate ("DELETE"), int (Img::remove));
    setupToolButton (clipButton, juce::translate ("CLIP"), int (Img::clip));
    setupToolButton (saveButton, juce::translate ("SAVE"), int (Img::save));
    setupToolButton (tapButton, juce::translate ("TAP"), int (Img::tap));
    setupToolButton (tunerButton, juce::translate ("TUNER"), int (Img::tuner));
    tapButton.drawText = false;
    // Acts on the press and not on the release, so that the time between two taps does not depend
    // on how long the button is held.
    tapButton.setTriggeredOnMouseDown (true);

    // Listening starts once the children are set up, because the callbacks reach into them. The
    // state is then applied by hand, since a change from before the registration was not heard.
    model.addListener (this);
    patchList.addChangeListener (this);
    applyDeviceState();
}

EditorPageComponent::~EditorPageComponent()
{
    stopTimer();
    // Leaving the model comes before the cancelling: in the other order a notification could post
    // an update again after its cancel, and that update would run on a destroyed page.
    model.removeListener (this);
    for (auto* update : { &stateUpdate, &patchUpdate, &statesUpdate, &valueUpdate, &tunerUpdate, &listUpdate })
        update->cancel();
    patchList.removeChangeListener (this);
    // The chooser was opened for one of the pedal views, so it is dismissed before they go.
    closeEffectTypeList();
    clearPedals();
}

void EditorPageComponent::setupToolButton (RTImageButton& button, const juce::String& caption, int imageKind)
{
    const auto kind = static_cast<Img> (imageKind);
    button.setButtonText (caption);
    button.drawText = true;
    button.setImages (EditorPageImages::get (kind, State::normal), EditorPageImages::get (kind, State::over),
                      EditorPageImages::get (kind, State::down), EditorPageImages::get (kind, State::disabled));
    button.setColour (RTImageButton::textColourId, EditorPageColours::caption);
    button.setColour (RTImageButton::textColourDisabledId, EditorPageColours::captionDisabled);
    button.setColour (RTImageButton::textColourDownId, EditorPageColours::captionDown);
    button.setColour (RTImageButton::textColourOverId, EditorPageColours::captionOver);
    addChildComponent (button);
    button.addListener (this);
}

// ---- Rows and selection ------------------------------------------------------------------------

void EditorPageComponent::selectEditingPatchRow (bool reselect)
{
    patchList.selectEditingPatchRow (reselect);
}

void EditorPageComponent::clearPatchListSelection()
{
    patchList.clearSelection();
}

bool EditorPageComponent::flushNotifications()
{
    bool any = false;
    // flush() stands to the left of the || on purpose: the other way round, the first update that
    // ran would keep the remaining ones from being flushed.
    for (auto* update : { &stateUpdate, &patchUpdate, &statesUpdate, &valueUpdate, &tunerUpdate, &listUpdate })
        any = update->flush() || any;
    any = patchList.flushNotifications() || any;
    any = clipboard.flushNotifications() || any;
    return any;
}

// ---- Layout and painting -----------------------------------------------------------------------

void EditorPageComponent::resized()
{
    const auto bounds = getLocalBounds();
    const int w = bounds.getWidth(), h = bounds.getHeight();
    // Header items sit at fixed distances from the centre, from cx - 557 to cx + 554, and paint
    // draws the panel, the LEVEL caption and the arrows with offsets of its own from the same
    // centre. Move an item here and its painted counterpart has to move too.
    const int cx = w / 2;

    juce::Component* columns[] = { &patchList, resizerBar.get(), &clipboard };
    // The lower area starts at y = 400, where the pedal viewport ends (120 + 280). A window lower
    // than that gives it a height of 0 instead of a negative one.
    layout.layOutComponents (columns, 3, 0, 400, w, juce::jmax (0, h - 400), false, true);
    // Needs the resizer bar's new position, so it must follow layOutComponents; with the bar at y
    // = 400 the button lands at y = 364.
    fullSizeButton.setBounds (w - 32, resizerBar->getY() - 36, 18, 18);

    addButton.setBounds (cx - 557, 36, 41, 54);
    deleteButton.setBounds (cx - 508, 36, 34, 54);
    clipButton.setBounds (cx - 461, 36, 34, 54);
    patchNumberLabel.setBounds (cx - 390, 32, 32, 24);
    patchNameLabel.setBounds (cx - 350, 32, 128, 24);
    processorLabel.setBounds (cx - 390, 72, 64, 20);
    effectStrip.setBounds (cx - 160, 34, 440, 56);
    // The tuner takes the strip's place, 4 pixels wider on each side and 2 pixels lower at the top
    // and higher at the bottom. The two are therefore never meant to show together; showTuner and
    // applyDeviceState see to that.
    tuner.setBounds (effectStrip.getBounds().expanded (4, -2));
    levelSlider.setBounds (cx + 330, 36, 54, 64);
    saveButton.setBounds (cx + 430, 36, 34, 54);
    tempoLabel.setBounds (cx + 471, 38, 44, 14);
    tapButton.setBounds (cx + 476, 56, 34, 34);
    tunerButton.setBounds (cx + 520, 36, 34, 54);

    // Resizing the viewport and its content can move the view, so the scroll position is kept here
    // and put back once both have their new size.
    const auto position = pedalViewport.getViewPosition();
    pedalViewport.setBounds (0, 120, w, 280);
    const int n = static_cast<int> (pedals.size());
    // Normally the pedals share the window's width. At full size the holder may grow past it and
    // the viewport scrolls: 8 pedals ask for 244 * 8 + 16 = 1968 pixels.
    int holderWidth = w;
    if (fullSizeButton.getToggleState())
        holderWidth = juce::jmax (w, 244 * n + 16);
    pedalHolder.setSize (holderWidth, 280);
    pedalViewport.setViewPosition (position);

    if (n > 0)
    {
        // Each pedal has a 16 pixel gap and is at most 244 wide, and the row is centred. With 8
        // pedals in 1200 pixels the width is 1200 / 8 - 16 = 134, the height 147 and the first x
        // is 8. With 2 pedals the width stops at 244, the height is 268 and the first x is (1200 -
        // 520) / 2 + 8 = 348. The lower bound of 0 matters when there are more pedals than the
        // width has room for.
        const int pw = juce::jmax (0, juce::jmin (holderWidth / n - 16, 244));
        const int ph = static_cast<int> (pw * 1.1);
        int x = static_cast<int> ((holderWidth - n * (pw + 16)) * 0.5 + 8.0);
        for (auto& pedal : pedals)
        {
            pedal->setBounds (x, 0, pw, ph);
            x += pw + 16;
        }
    }
}

void EditorPageComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::pageBackground);
    // Without a connection the overlay is the whole picture; applyDeviceState has hidden the
    // children that would otherwise cover it.
    if (! model.isConnected())
    {
        drawDeviceStateOverlay (g, getWidth(), getHeight(), model.getState());
        return;
    }
    const int cx = getWidth() / 2;
    // The panel is drawn at half its pixel size, so it stays sharp on a display with double
    // density.
    const auto panel = EditorPageImages::headerPanel();
    g.drawImage (panel, cx - 414, 20, panel.getWidth() / 2, panel.getHeight() / 2, 0, 0, panel.getWidth(), panel.getHeight());

    g.setColour (EditorPageColours::caption);
    g.setFont (getAppFont (juce::Font::bold, 12.0f));
    g.drawText ("LEVEL", cx + 330, 26, 54, 14, juce::Justification::centred);

    // Capped for the bar only: a load of 1.25 fills the 82 pixels with the used colour and leaves
    // the free part a width of 0, where an uncapped value would give it a negative one.
    const float f = juce::jmin (processorLoad, 1.0f);
    const int bx = processorLabel.getRight() + 12;
    g.setColour (EditorPageColours::processorUsed);
    g.fillRect (bx, 75, static_cast<int> (f * 82), 7);
    g.setColour (EditorPageColours::processorFree);
    g.fillRect (bx + static_cast<int> (f * 82), 75, static_cast<int> ((1.0f - f) * 82), 7);

    if (effectStrip.isVisible())
    {
        g.setColour (EditorPageColours::stripArrow);
        // One arrow stands on either side of the strip, which spans cx - 160 to cx + 280: the
        // first starts at cx - 176, the second 462 pixels further at cx + 286. They vanish with
        // the strip while the tuner is shown.
        for (const int dx : { 0, 462 })
        {
            juce::Path arrow;
            arrow.addTriangle (float (cx - 176 + dx), 56.0f, float (cx - 168 + dx), 62.0f, float (cx - 176 + dx), 70.0f);
            g.fillPath (arrow);
        }
    }
}

// ---- Tools and buttons ---------------------------------------------------------------------------

void EditorPageComponent::allToolsOff()
{
    // Resets the buttons and the strip without telling the model anything; the tuner button goes
    // off too, though the tuner itself is left as it is.
    for (auto* b : { &tunerButton, &addButton, &deleteButton, &clipButton })
        setOff (*b);
    effectStrip.setMode (EffectOverviewComponent::Normal);
}

// Turns one tool on and the others off; choosing the tool that is already on turns it off, which
// puts the strip back to Normal.
void EditorPageComponent::setTool (RTImageButton* on, int mode)
{
    // Has to be read before the loop, which clears this button as well; read afterwards it would
    // be true each time and the tool could not be switched off.
    const bool turnOn = ! isOn (*on);
    for (auto* b : { &tunerButton, &addButton, &deleteButton, &clipButton })
        setOff (*b);
    on->setToggleState (turnOn, juce::dontSendNotification);
    effectStrip.setMode (turnOn ? mode : EffectOverviewComponent::Normal);
}

// Turns the tool off at once: a posted click would toggle, and would reach the pedal as a request
// to leave the tuner if the tuner showed by the time it arrived.
void EditorPageComponent::cancelActiveTool()
{
    bool any = false;
    // The tuner button is left out, because it mirrors whether the tuner is shown and is not a
    // tool that waits for a click on the strip.
    for (auto* b : { &addButton, &deleteButton, &clipButton })
    {
        any = any || isOn (*b);
        setOff (*b);
    }
    if (any || effectStrip.getMode() != EffectOverviewComponent::Normal)
        effectStrip.setMode (EffectOverviewComponent::Normal);
}

void EditorPageComponent::mouseDown (const juce::MouseEvent&)
{
    cancelActiveTool();
}

void EditorPageComponent::buttonClicked (juce::Button* button)
{
    // While the tuner shows, a click on a button of this page only asks the model to leave the
    // tuner, and the button's own action below is skipped. The view changes later, when
    // tunerStateChanged reports it.
    if (tuner.isVisible())
    {
        model.SetTuner (1);
        return;
    }
    if (button == &addButton)
    {
        setTool (&addButton, EffectOverviewComponent::InsertPoint);
        // The strip refuses to insert while every unit is in use (EMPTY units are units too): the
        // pedal would refuse the new unit, so the tool stays off and the user is told why.
        if (isOn (addButton) && effectStrip.getMode() != EffectOverviewComponent::InsertPoint)
        {
            setOff (addButton);
            showUnitsInUseNotice();
        }
    }
    else if (button == &deleteButton)
        setTool (&deleteButton, EffectOverviewComponent::PickEffect);
    else if (button == &clipButton)
    {
        // Turning the clip tool on with unsaved edits and auto save off asks for the save first,
        // and the tool starts only after a successful one. With auto save on the tool starts at
        // once, and settleUnsavedEdits has the cutting job do the save.
        if (! isOn (clipButton) && ! model.autoSave.load() && model.hasUnsavedChanges())
        {
            patchList.saveChanges ([safe = juce::Component::SafePointer<EditorPageComponent> (this)] (bool saved)
            {
                // Posted, so that the tool changes only after the save's callback has returned; by
                // then the page may be gone, hence the safe pointer.
                juce::MessageManager::callAsync ([safe, saved]
                {
                    if (safe == nullptr)
                        return;
                    // setTool toggles, so calling it for a tool that was turned on in the meantime
                    // would turn it off.
                    if (saved && ! isOn (safe->clipButton))
                        safe->setTool (&safe->clipButton, EffectOverviewComponent::SelectRange);
                    else if (! saved)
                        setOff (safe->clipButton);
                });
            });
            return;
        }
        setTool (&clipButton, EffectOverviewComponent::SelectRange);
    }
    else if (button == &saveButton)
        patchList.saveChanges ([] (bool) {});
    else if (button == &tapButton)
    {
        // The first tap only stores its time. Later ones give a tempo from the interval: 500 ms is
        // 60000 / 500 = 120, and 470 ms is 127.6, cut to 127. A result outside the limits changes
        // nothing, but its tap still starts the next interval, so tapping can resume after a
        // pause. The > also rules out a division by zero.
        const double now = tapClock();
        if (lastTapTime.has_value() && now > *lastTapTime)
        {
            const double bpm = 60000.0 / (now - *lastTapTime);
            if (bpm >= minTapBpm && bpm <= maxTapBpm)
            {
                setTempoText (static_cast<int> (bpm));
                model.SetGlobalParam (TN::GlobalParamType::Tempo, static_cast<uint32_t> (bpm));
            }
        }
        lastTapTime = now;
    }
    else if (button == &tunerButton)
    {
        // Only sends the request. The button's state stays as it is until showTuner sets it, so it
        // cannot claim a tuner that the model did not report.
        if (! isOn (tunerButton))
            model.SetTuner (0);
        repaint();
    }
    else if (button == &fullSizeButton)
        resized();
}

void EditorPageComponent::showUnitsInUseNotice()
{
    const auto text = juce::translate ("All units of this patch are in use.") + "\n"
                    + juce::translate ("Delete an effect or an EMPTY unit first, or give an EMPTY unit an effect with TYPE.");
    TNDialogComponent::launch (std::make_unique<TNDialogComponent> (text, true, false), juce::translate ("VORN Tonvara"),
                               unitsNoticeWidth, unitsNoticeHeight);
}

void EditorPageComponent::setTempoText (int bpm)
{
    // Values that come from the model are put into labels and the knob without a notification;
    // otherwise labelTextChanged or sliderValueChanged would send them straight back.
    tempoLabel.setText (juce::String (bpm) + bpmSuffix, juce::dontSendNotification);
}

// ---- Labels and the level knob ------------------------------------------------------------------

juce::String EditorPageComponent::patchNameCharacters()
{
    return " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.";
}

// An empty name passes, since it is short enough and holds no forbidden character.
bool EditorPageComponent::isValidPatchName (const juce::String& name)
{
    return name.length() <= int (DevicePatch::nameLength) && name.containsOnly (patchNameCharacters());
}

void EditorPageComponent::labelTextChanged (juce::Label* label)
{
    if (label == &patchNameLabel)
        renamePatch (patchNameLabel.getText());
    else if (label == &tempoLabel)
    {
        // Reads the leading number, so "130" and "130 BPM" both give 130 and text without a number
        // gives 0. A value outside the tap limits is not sent, and the label goes back to the
        // model's tempo.
        const double value = tempoLabel.getText().getDoubleValue();
        if (value < minTapBpm || value > maxTapBpm)
            setTempoText (model.tempo.load());
        else
        {
            setTempoText (juce::roundToInt (value));
            model.SetGlobalParam (TN::GlobalParamType::Tempo, static_cast<uint32_t> (value));
        }
    }
}

// Renames only when the selected row is the editing patch. Invalid text is replaced by the present
// name; valid text goes into a job that writes the whole patch.
void EditorPageComponent::renamePatch (const juce::String& text)
{
    const int row = patchList.getLastSelectedRow();
    const auto editing = PatchTableReads::copyPatchIfEditing (model, row);
    if (! editing.has_value())
        return;
    const auto current = editing->name;
    if (! isValidPatchName (text))
    {
        patchNameLabel.setText (juce::String (current), juce::dontSendNotification);
        return;
    }
    const auto name = text.toStdString();
    // The job may run after the device was disconnected and connected again. Comparing this number
    // keeps it from writing the name into a patch of the newer connection.
    const auto connection = model.getConnectionNumber();
    model.queueJob ("Rename the editing patch", [&m = model, row, name, connection]
    {
        if (m.getConnectionNumber() != connection)
            return false;
        // The patch is copied anew when the job runs. Writing back the copy taken above would undo
        // edits made between typing the name and running the job.
        auto renamed = PatchTableReads::copyPatchIfEditing (m, row);
        if (! renamed.has_value())
            return false;
        renamed->name = name;
        return m.WritePatch (&*renamed, true, true);
    });
}

void EditorPageComponent::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    if (label == &patchNameLabel)
        editor.setInputRestrictions (int (DevicePatch::nameLength), patchNameCharacters());
    else if (label == &tempoLabel)
    {
        auto text = editor.getText();
        if (text.endsWith (bpmSuffix))
            text = text.dropLastCharacters (bpmSuffix.length());
        editor.setText (text, true);
        editor.selectAll();
    }
}

void EditorPageComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &levelSlider)
        model.SetGlobalParam (TN::GlobalParamType::PatchLevel, static_cast<uint32_t> (levelSlider.getValue()));
}

void EditorPageComponent::sliderDragEnded (juce::Slider* slider)
{
    // Sends the value once more on release, so that the last level sent is the one the knob was
    // left at.
    sliderValueChanged (slider);
}

// ---- The Effect Type List and SAVE --------------------------------------------------------------

void EditorPageComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &patchList)
    {
        updateSaveButton();
        return;
    }
    // A change message from a pedal view is a request to open the effect chooser for it; a source
    // that is not found among the views is ignored.
    for (size_t i = 0; i < pedals.size(); ++i)
        if (pedals[i].get() == source)
        {
            // Opened from a post: the view is found again by its index when the post runs.
            const int index = static_cast<int> (i);
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<EditorPageComponent> (this), index]
            {
                if (safe != nullptr)
                    safe->showEffectTypeList (index);
            });
            return;
        }
}

void EditorPageComponent::showEffectTypeList (int pedalIndex)
{
    // The index comes from a posted call, and a rebuild in between may have left fewer pedals. A
    // second chooser is refused while one is open, so that at most one view gets marked here.
    if (pedalIndex < 0 || size_t (pedalIndex) >= pedals.size() || effectTypeList != nullptr)
        return;
    auto& view = *pedals[size_t (pedalIndex)];
    // This mark is more than a highlight: closeEffectTypeListIfUnitGone finds the chooser's unit
    // by it, rebuildFromEditingPatch carries it over to the new view, and timerCallback removes it
    // once the chooser has closed.
    view.selected = true;
    view.repaint();
    effectTypeList = EffectPickerComponent::launch (model, view.getEffectId(), view.getUnitIndex());
}

// The main content removes and hides the pages it does not show: a hidden page checks nothing,
// and catches up as soon as it is shown again.
void EditorPageComponent::visibilityChanged()
{
    updateSaveCheck();
}

void EditorPageComponent::parentHierarchyChanged()
{
    updateSaveCheck();
}

void EditorPageComponent::updateSaveCheck()
{
    // Both tests are needed, because a page taken out of its parent can still be flagged visible.
    const bool shown = isVisible() && getParentComponent() != nullptr;
    if (! shown)
        stopTimer();
    else if (! isTimerRunning())
    {
        // The direct call brings the button up to date at once instead of one interval later. A
        // timer that already runs is left alone, so repeated visibility or parent changes do not
        // keep pushing its next tick back.
        timerCallback();
        startTimer (saveCheckMs);
    }
}

// Polls the unsaved state and the chooser. The chooser's pointer turns null when its window is
// deleted, and exchange both clears a mark and tells whether there was one, so that only views
// that were marked repaint.
void EditorPageComponent::timerCallback()
{
    updateSaveButton();
    // The chooser closed: its view is no longer marked.
    if (effectTypeList == nullptr)
        for (auto& pedal : pedals)
            if (pedal->selected.exchange (false))
                pedal->repaint();
}

void EditorPageComponent::updateSaveButton()
{
    const bool modified = model.hasUnsavedChanges();
    // Called on each tick and after each rebuild, so the images are swapped only when the state
    // differs from the one shown.
    if (modified == unsavedShown)
        return;
    unsavedShown = modified;
    const auto kind = modified ? Img::saveUnsaved : Img::save;
    saveButton.setImages (EditorPageImages::get (kind, State::normal), EditorPageImages::get (kind, State::over),
                          EditorPageImages::get (kind, State::down), EditorPageImages::get (kind, State::disabled));
    saveButton.setColour (RTImageButton::textColourId, modified ? EditorPageColours::captionDown : EditorPageColours::caption);
    saveButton.repaint();
}

bool EditorPageComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&,
                                                                juce::StringArray& files, bool& canMoveFiles)
{
    // Only a pointer outside the window makes it a drag of files; inside, the clip must still
    // reach the strip.
    if (DragOutRules::isPointerInsideOwnWindow (*this))
        return false;

    const auto copy = clipboard.copySelectedForDragOut();
    if (! copy.has_value())
        return false;
    files.add (copy->getFullPathName());
    // The receiver may move the file away, which is harmless because it is a copy made for this
    // drag; the clipboard's own file stays in its folder.
    canMoveFiles = true;
    return true;
}

// ---- Strip listener operations -----------------------------------------------------------------

void EditorPageComponent::effectClicked (int slotNumber)
{
    // Slot numbers start at 1, as rebuildFromEditingPatch hands them to the strip, while the model
    // deletes by an index from 0: a click on slot 3 deletes index 2. Slot 0 has nothing to delete
    // and merely ends the tool. Adding passes the number on unchanged.
    if (isOn (deleteButton))
    {
        allToolsOff();
        if (slotNumber > 0)
            model.DeleteEffect (static_cast<uint8_t> (slotNumber - 1));
    }
    if (isOn (addButton))
    {
        allToolsOff();
        model.AddEffect (static_cast<uint8_t> (slotNumber));
    }
}

void EditorPageComponent::effectMoved (EffectOverviewComponent*, int fromIndex, int toIndex)
{
    model.MoveEffect (static_cast<uint8_t> (fromIndex), static_cast<uint8_t> (toIndex));
}

// Calls `then` with true when its job has to save first, and with false when there is nothing left
// to save: no edits, or edits the user has just had saved.
void EditorPageComponent::settleUnsavedEdits (std::function<void (bool)> then)
{
    if (! model.hasUnsavedChanges())
    {
        then (false);
        return;
    }
    if (model.autoSave.load())
    {
        then (true);
        return;
    }
    // The confirmed save is queued ahead of what `then` queues.
    patchList.saveChanges ([safe = juce::Component::SafePointer<EditorPageComponent> (this), then] (bool saved)
    {
        // When the save is declined or fails, `then` is not called at all, and the cut or the
        // insertion is dropped. `then` holds a pointer to this page, so it runs only while the
        // safe pointer is still set.
        if (saved)
            juce::MessageManager::callAsync ([safe, then]
            {
                if (safe != nullptr)
                    then (false);
            });
    });
}

void EditorPageComponent::clipRangeSelected (int firstIndex, int endIndex)
{
    allToolsOff();
    settleUnsavedEdits ([this, firstIndex, endIndex] (bool saveFirst) { cutClip (firstIndex, endIndex, saveFirst); });
}

void EditorPageComponent::cutClip (int first, int end, bool saveFirst)
{
    // The shown name counts the rows and can repeat after a deletion: with 3 rows the next clip is
    // "Clip 4" each time. The milliseconds in the file name keep the files apart.
    const auto name = "Clip " + juce::String (clipboard.getNumRows() + 1);
    const auto file = clipboard.getFolder().getChildFile (name + "_" + juce::String (juce::Time::currentTimeMillis()) + ClipFile::extension);
    clipboard.getFolder().createDirectory();
    const auto connection = model.getConnectionNumber();
    // Carries the written file from the job to its completion callback. It is shared because both
    // run after this function has returned.
    auto written = std::make_shared<juce::File>();
    model.queueJob ("Cut a clip", [&m = model, file, clipName = name.toStdString(), first, end, saveFirst, connection, written]
    {
        if (m.getConnectionNumber() != connection)
            return false;
        // The save runs in the same job, ahead of the cut, so nothing queued separately can come
        // between them; a failed save ends the job before a clip file is written.
        if (saveFirst && ! m.Save (TN::SaveCommand::SaveWrite, -1))
            return false;
        *written = m.saveClipRange (file, clipName, static_cast<uint8_t> (first), static_cast<uint8_t> (end));
        // An empty File is how saveClipRange reports that nothing was written.
        return *written != juce::File();
    },
    [safe = juce::Component::SafePointer<EditorPageComponent> (this), written] (bool ok)
    {
        if (! ok)
            return; // a failed save adds no row
        // Adding a row changes the table, so it is posted to the message thread, and it is skipped
        // if the page has gone by then.
        juce::MessageManager::callAsync ([safe, written]
        {
            if (safe != nullptr)
                safe->clipboard.addClipFile (*written);
        });
    });
}

void EditorPageComponent::clipDropped (int afterIndex)
{
    settleUnsavedEdits ([this, afterIndex] (bool saveFirst) { insertClipFromClipboard (afterIndex, saveFirst); });
}

void EditorPageComponent::insertClipFromClipboard (int afterIndex, bool saveFirst)
{
    ClipRecord clip;
    // The clip is read now and the job gets its own copy, so the row may be renamed, moved or
    // deleted while the job waits.
    if (const auto file = clipboard.fileOfRow (clipboard.getClickedRow()))
        model.readClipFile (*file, clip);
    // An index below 0 does not fit the unsigned byte and is passed as 255; others go through as
    // they are, so 2 stays 2.
    const auto after = static_cast<uint8_t> (afterIndex < 0 ? 255 : afterIndex);
    const auto connection = model.getConnectionNumber();
    model.queueJob ("Insert a clip", [&m = model, clip, after, saveFirst, connection]
    {
        if (m.getConnectionNumber() != connection)
            return false;
        if (saveFirst && ! m.Save (TN::SaveCommand::SaveWrite, -1))
            return false;
        return m.insertClipNow (clip, after);
    },
    [] (bool inserted)
    {
        // A changed connection, a failed save and a refused insertion all end here with the same
        // notice.
        if (! inserted)
            TNDialogComponent::postNotice (juce::translate ("The clip could not be inserted into the patch."),
                                           juce::translate ("VORN Tonvara"));
    });
}

// ---- Rebuild ------------------------------------------------------------------------------------

void EditorPageComponent::clearPedals()
{
    for (auto& pedal : pedals)
    {
        // Each view is detached from this page and from the holder before clear() destroys it.
        pedal->removeChangeListener (this);
        pedalHolder.removeChildComponent (pedal.get());
    }
    pedals.clear();
}

// Throws the strip and pedal views away and builds them again from a copy of the selected row's
// patch. Needed whenever the number, order or width of the units may have changed; reloadPedals is
// enough when only values did.
void EditorPageComponent::rebuildFromEditingPatch()
{
    cancelActiveTool();
    const int row = patchList.getLastSelectedRow();
    // The marked view is about to be destroyed, so its index is kept and the new view at that
    // index is marked instead. Without this an open chooser would lose its unit.
    int held = -1;
    for (size_t i = 0; i < pedals.size(); ++i)
        if (pedals[i]->selected.load())
            held = static_cast<int> (i);

    effectStrip.clear();
    clearPedals();

    const auto patch = PatchTableReads::copyPatch (model, row);
    const auto numberText = PatchTableReads::patchNumberText (model, row).value_or (std::string());

    if (! patch.has_value())
    {
        patchNumberLabel.setText ({}, juce::dontSendNotification);
        patchNameLabel.setText ("---", juce::dontSendNotification);
        levelSlider.setValue (0.0, juce::dontSendNotification);
        processorLabel.setText (processorText (0.0f), juce::dontSendNotification);
        processorLoad = 0.0f;
    }
    else
    {
        const PatchEffectSources sources { model.installedEffects, model.bypassEffect, model.invalidEffect };
        const PlacementFlags placement { model.globalFlag10.load(), model.globalFlag11.load() };
        const auto effects = getPatchEffects (*patch, sources);
        float load = 0.0f;
        // Three counters run side by side: m counts effects, slot counts places in the masks and
        // unit counts pedal views. If the first effect is wide with one extra slot, it has m 0,
        // slot 0 and units 0 and 1, and the next effect has m 1, slot 2 and unit 2.
        int unit = 0;
        uint8_t slot = 0;
        for (size_t m = 0; m < effects.size() && m < patch->modules.size(); ++m)
        {
            const auto fields = effects[m]->read ([] (const KfxEffectFields& f) { return std::make_pair (f.effectId, f.dspLoad); });
            const auto picture = effects[m]->write ([] (KfxEffectFields& f) { return f.picture.getImage(); });
            // One match is enough to make the effect inactive: its slot in any of these three
            // masks, or the restriction test. An inactive effect is still shown, but its load is
            // left out of the sum.
            const bool inactive = testModuleMask (slot, patch->values[0]) || testModuleMask (slot, patch->values[1])
                                  || isRestrictedModuleActive (*patch, slot, sources, placement)
                                  || testModuleMask (slot, patch->values[2]);
            if (! inactive && std::isfinite (fields.second)) // a load that is no finite number counts as none
                load += fields.second;
            const bool external = testModuleMask (slot, patch->values[4]);
            const bool wide = patch->modules[m].extraSlots != 0;
            // The strip gets the number from 1, which effectClicked turns back into an index. An
            // effect without a picture is passed as an empty image.
            effectStrip.addEffect (int (m) + 1, picture != nullptr ? *picture : juce::Image(), wide, inactive, external, fields.first == 0, -1);

            // A wide effect gets two views, parts 1 and 2, and any other a single view with part
            // 0.
            for (int part : wide ? std::vector<int> { 1, 2 } : std::vector<int> { 0 })
            {
                // The view is handed a pointer to the local copy of the patch, which ends with
                // this function; it may be used during construction but must not be kept.
                auto view = std::make_unique<EffectPedalComponent> (model, &*patch, int (m), unit, part);
                view->addChangeListener (this);
                // The view is not in the list yet, so the list's size is the index it is going to
                // have.
                if (int (pedals.size()) == held)
                {
                    view->selected = true;
                    view->repaint();
                }
                pedalHolder.addAndMakeVisible (*view);
                pedals.push_back (std::move (view));
                ++unit;
            }
            // A wide effect also uses up its extra slots. Without them, the masks of all effects
            // behind it would be read at the wrong place.
            slot = static_cast<uint8_t> (slot + 1 + patch->modules[m].extraSlots);
        }

        const auto capacity = model.dspCapacity.load();
        // The share of the capacity in use: a load of 45 out of 60 gives 0.75. A capacity of 0, as
        // long as none is known, counts as no load instead of dividing by zero.
        processorLoad = capacity > 0 ? load / float (capacity) : 0.0f;
        clipboard.setCurrentLoad (processorLoad);
        processorLabel.setText (processorText (processorLoad), juce::dontSendNotification);
        patchNumberLabel.setText (juce::String (numberText), juce::dontSendNotification);
        patchNameLabel.setText (juce::String (patch->name), juce::dontSendNotification);
        levelSlider.setValue (patch->values[7], juce::dontSendNotification);
        setTempoText (model.tempo.load());
    }

    updateSaveButton();
    pedalHolder.repaint();
    repaint();
    // The new views have no bounds until they are laid out, so this has to come after they are
    // added.
    resized();
}

void EditorPageComponent::reloadPedals()
{
    const auto patch = model.copyEditingPatch();
    if (! patch.has_value())
        return;
    // Keeps the existing views, and with them the chooser's mark, and only loads new values into
    // them.
    for (auto& pedal : pedals)
    {
        pedal->loadEffect (*patch);
        pedal->refreshKnobs();
    }
}

void EditorPageComponent::showTuner (bool show)
{
    if (show)
    {
        allToolsOff();
        effectStrip.setVisible (false);
        addAndMakeVisible (tuner);
        tunerButton.setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        removeChildComponent (&tuner);
        tuner.setVisible (false);
        // Without a connection the strip must stay hidden along with the rest of the page, so
        // leaving the tuner alone does not bring it back.
        effectStrip.setVisible (model.getState() == DeviceState::Connected);
        setOff (tunerButton);
    }
    repaint();
}

void EditorPageComponent::applyDeviceState()
{
    const auto state = model.getState();
    // The tuner is closed on a disconnection, so that it does not stay on top of the overlay or
    // return with the next connection. Loading needs no more than a repaint, because paint picks
    // the overlay by the state.
    if (state == DeviceState::Disconnected)
    {
        showTuner (false);
        rebuildFromEditingPatch();
    }
    else if (state == DeviceState::Loading)
        repaint();

    const bool connected = state == DeviceState::Connected;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &patchList, &clipboard, resizerBar.get(), &effectStrip, &fullSizeButton, &addButton, &deleteButton,
             &clipButton, &saveButton, &tapButton, &tunerButton, &pedalHolder, &pedalViewport, &tempoLabel,
             &patchNumberLabel, &patchNameLabel, &processorLabel, &levelSlider })
        c->setVisible (connected);
    // The loop above has just shown the strip along with everything else, but the tuner covers the
    // same area.
    if (tuner.isVisible())
        effectStrip.setVisible (false);
    repaint();
}

// Closes the chooser when its unit no longer exists or has become the second half of a wide
// effect. With the chooser on unit 5 (from 0) and only 4 effect ids left, it goes; on unit 2 it
// stays, unless that id now marks a second half.
void EditorPageComponent::closeEffectTypeListIfUnitGone()
{
    const auto patch = model.copyEditingPatch();
    if (! patch.has_value())
        return;
    for (size_t i = 0; i < pedals.size(); ++i)
    {
        if (! pedals[i]->selected.load())
            continue;
        // Only the chooser goes: another dialog (an open "Save Changes") keeps its answer.
        if (i >= patch->effectIds.size() || patch->effectIds[i] == secondHalfId)
            closeEffectTypeList();
        return;
    }
}

void EditorPageComponent::closeEffectTypeList()
{
    // The window deletes itself once it is dismissed.
    if (auto* dialog = effectTypeList.getComponent())
        dialog->exitModalState (0);
    // Cleared at once because the window is deleted later; until then the old pointer would keep
    // showEffectTypeList from opening a new chooser and timerCallback from removing the mark.
    effectTypeList = nullptr;
}

void EditorPageComponent::applyEditingPatchChanged()
{
    // Must run before the rebuild: it looks for the marked view among the old pedals, and a mark
    // whose index no longer exists is not carried over.
    closeEffectTypeListIfUnitGone();
    if (effectStrip.getMode() == EffectOverviewComponent::SelectRange)
        allToolsOff();
    rebuildFromEditingPatch();
}

void EditorPageComponent::applyValueChanges (uint32_t kinds)
{
    const auto has = [kinds] (PatchChangeKind kind) { return (kinds & (1u << uint32_t (kind))) != 0; };
    // Bit k stands for change kind k. With no bit set, or with PatchDumped as the only one, there
    // is nothing to show and a started range selection may go on.
    if ((kinds & ~(1u << uint32_t (PatchChangeKind::PatchDumped))) == 0)
        return;
    // The range was being picked on the patch as it was before this change, so the selection is
    // given up.
    if (effectStrip.getMode() == EffectOverviewComponent::SelectRange)
        allToolsOff();

    if (has (PatchChangeKind::EffectParam))
        for (auto& pedal : pedals)
        {
            // The pedal's echo of a knob being turned here must not end that turn.
            if (! pedal->isDragging())
                pedal->releaseKnobs();
        }
    // Copies the level without a notification, so that a change made on the device is not sent
    // back to it.
    if (has (PatchChangeKind::Level))
        if (const auto patch = model.copyEditingPatch())
            levelSlider.setValue (patch->values[7], juce::dontSendNotification);
    if (has (PatchChangeKind::EffectStates) || has (PatchChangeKind::Tempo))
        reloadPedals();
    if (has (PatchChangeKind::Tempo))
        setTempoText (model.tempo.load());
    if (has (PatchChangeKind::GlobalFlags) || has (PatchChangeKind::PatchReloaded))
    {
        // The chooser's enabled marks were taken under the old flags or patch.
        closeEffectTypeList();
        applyEditingPatchChanged();
    }
    if (has (PatchChangeKind::PatchSelected))
    {
        closeEffectTypeList();
        patchList.selectEditingPatchRow (false);
    }
    if (has (PatchChangeKind::NameCharacter))
        if (const auto patch = model.copyEditingPatch())
            patchNameLabel.setText (juce::String (patch->name), juce::dontSendNotification);
}

// ---- Notifications (any thread) -----------------------------------------------------------------

void EditorPageComponent::deviceStateChanged() { stateUpdate.post(); }
void EditorPageComponent::editingPatchChanged() { patchUpdate.post(); }
void EditorPageComponent::effectStatesChanged (uint32_t) { statesUpdate.post(); }
void EditorPageComponent::patchListChanged() { listUpdate.post(); }

void EditorPageComponent::editingPatchValueChanged (uint32_t kind)
{
    // Kinds add up until valueUpdate takes them all and leaves 0: kinds 1 and 3 give 2 + 8 = 10.
    // The limit is there because shifting a 32 bit value by 32 or more is undefined. The bit is
    // set before the post, so that the update finds it.
    if (kind < 32)
        pendingKinds.fetch_or (1u << kind);
    valueUpdate.post();
}

void EditorPageComponent::tunerStateChanged (int what)
{
    if (what == TunerState::entered || what == TunerState::left)
    {
        // Stored before the post for the same reason; a newer state simply replaces one that has
        // not been shown yet.
        pendingTuner.store (what);
        tunerUpdate.post();
    }
}
