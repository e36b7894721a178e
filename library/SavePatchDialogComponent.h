#pragma once

#include "library/PedalBinding.h"
#include "ui/RTImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TN;

// The content of the "Save Changes" dialog (352 x 124): the patch being edited, an arrow, and the
// pedal place that the user picks with "Prev" and "Next" (both wrap around). OK ends the dialog
// with 1 and saves the edit buffer into the picked place, Cancel ends it with 0; the save runs as a
// device job, so the dialog closes at once. The patches' numbers and names are copied when the
// dialog opens; a place that is not a patch (a disconnect emptied the list) shows nothing and saves
// nothing.
class SavePatchDialogComponent : public juce::Component, private juce::Button::Listener
{
public:
    // After OK, `saveEnded` hears once whether the edit buffer was saved: true when the pedal took
    // it, false when nothing could be saved (no such place, the pedal gone, no answer). It is called
    // on the job's thread, or at once on the message thread when nothing could be queued, and may
    // come after the dialog has gone.
    SavePatchDialogComponent (int patchIndex, TN& model, std::function<void (bool saved)> saveEnded = {});
    ~SavePatchDialogComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    int getSourceIndex() const noexcept { return sourceIndex; }
    int getTargetIndex() const noexcept { return targetIndex; }

    RTImageButton& getNextButton() { return nextButton; }
    RTImageButton& getPrevButton() { return prevButton; }
    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }

    void buttonClicked (juce::Button*) override;

private:
    struct Place
    {
        juce::String number;
        juce::String name;
    };

    void finish (int result);
    void drawPlace (juce::Graphics&, int index, int x) const;

    void save (int target);

    PedalBinding binding;
    std::function<void (bool)> saveEnded;
    std::vector<Place> places; // copied from the patch table when the dialog opened
    int sourceIndex, targetIndex;
    RTImageButton nextButton { "Next" }, prevButton { "Prev" };
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePatchDialogComponent)
};
