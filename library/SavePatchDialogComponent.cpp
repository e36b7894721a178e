#include "library/SavePatchDialogComponent.h"

#include "device/TN.h"
#include "library/LibraryImages.h"
#include "library/PatchNameText.h"
#include "library/PatchTableReads.h"
#include "library/PedalJob.h"
#include "ui/AppFonts.h"
#include "ui/Palette.h"

#include <memory>

namespace
{
    void setTriangleImages (RTImageButton& button, LibraryImages::Triangle direction)
    {
        using State = LibraryImages::ButtonState;
        button.setImages (LibraryImages::triangle (direction, State::normal), LibraryImages::triangle (direction, State::over),
                          LibraryImages::triangle (direction, State::pressed), LibraryImages::triangle (direction, State::disabled));
        // The button takes half the image's pixel size, so a 40 x 30 image gives a 20 x 15 button.
        const auto size = LibraryImages::triangle (direction, State::normal).getBounds();
        button.setSize (size.getWidth() / 2, size.getHeight() / 2);
        // Holding the button down repeats the click after 500 ms, then every 250 ms, speeding up
        // to one every 100 ms.
        button.setRepeatSpeed (500, 250, 100);
    }
}

SavePatchDialogComponent::SavePatchDialogComponent (int patchIndex, TN& model, std::function<void (bool)> ended)
    : binding (model), saveEnded (std::move (ended)), sourceIndex (patchIndex), targetIndex (patchIndex)
{
    const auto listing = PatchTableReads::copyListing (model);
    places.reserve (listing.lines.size());
    for (const auto& line : listing.lines)
        places.push_back ({ juce::String (line.numberText), PatchNameText::toText (line.name).trimEnd() });

    setTriangleImages (nextButton, LibraryImages::Triangle::down);
    setTriangleImages (prevButton, LibraryImages::Triangle::up);
    nextButton.setTopLeftPosition (300, 48);
    prevButton.setTopLeftPosition (300, 32);

    okButton.setButtonText (juce::translate ("OK"));
    cancelButton.setButtonText (juce::translate ("Cancel"));
    for (juce::Button* button : { static_cast<juce::Button*> (&nextButton), static_cast<juce::Button*> (&prevButton),
                                  static_cast<juce::Button*> (&okButton), static_cast<juce::Button*> (&cancelButton) })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    model.Save (TN::SaveCommand::SaveBegin, -1);
    setSize (352, 124);
}

SavePatchDialogComponent::~SavePatchDialogComponent() = default;

void SavePatchDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setFont (getAppFont (juce::Font::bold, 15.0f));
    g.setColour (juce::Colours::white);
    drawPlace (g, sourceIndex, 32);
    drawPlace (g, targetIndex, 200);

    const auto arrow = LibraryImages::saveArrow();
    g.drawImage (arrow, { 160.0f, 32.0f, arrow.getWidth() * 0.5f, arrow.getHeight() * 0.5f });
}

// Draws the number with the name 15 pixels beneath it, both right-aligned in a box 90 pixels wide;
// longer text ends in an ellipsis.
void SavePatchDialogComponent::drawPlace (juce::Graphics& g, int index, int x) const
{
    if (index < 0 || static_cast<size_t> (index) >= places.size())
        return;

    const auto& place = places[static_cast<size_t> (index)];
    g.drawText ("PATCH " + place.number, x, 28, 90, 15, juce::Justification::topRight, true);
    g.drawText (place.name, x, 43, 90, 15, juce::Justification::topRight, true);
}

void SavePatchDialogComponent::resized()
{
    okButton.setBounds (108, getHeight() - 42, 44, 26);
    cancelButton.setBounds (198, getHeight() - 42, 80, 26);
}

bool SavePatchDialogComponent::keyPressed (const juce::KeyPress& key)
{
    // The keys go through buttonClicked, so they cannot drift apart from what the buttons do.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        buttonClicked (&cancelButton);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        buttonClicked (&okButton);
        return true;
    }
    return juce::Component::keyPressed (key);
}

void SavePatchDialogComponent::buttonClicked (juce::Button* button)
{
    const auto count = static_cast<int> (places.size());

    if (button == &nextButton)
    {
        if (count > 0)
            targetIndex = targetIndex + 1 < count ? targetIndex + 1 : 0;
        repaint();
    }
    else if (button == &prevButton)
    {
        if (count > 0)
        {
            if (targetIndex < 1 || targetIndex > count)
                targetIndex = count;
            targetIndex = targetIndex - 1;
        }
        repaint();
    }
    else if (button == &okButton)
    {
        finish (1);
        save (targetIndex);
    }
    else if (button == &cancelButton)
    {
        queuePedalJob (binding, "End save", [] (TN& model) { model.Save (TN::SaveCommand::SaveEnd, -1); });
        finish (0);
    }
}

void SavePatchDialogComponent::save (int target)
{
    const auto count = static_cast<int> (places.size());
    const bool placesExist = sourceIndex >= 0 && sourceIndex < count && target >= 0 && target < count;

    // The job ends the save in any case; it counts as saved only when the pedal took the edit buffer.
    auto saved = std::make_shared<bool> (false);
    auto work = [target, saved] (TN& model)
    {
        *saved = model.Save (TN::SaveCommand::SaveWrite, target);
        model.Save (TN::SaveCommand::SaveEnd, *saved ? target : -1);
    };
    auto ended = [saved, tell = saveEnded] (bool ran)
    {
        if (tell != nullptr)
            tell (ran && *saved);
    };

    if (! placesExist)
    {
        ended (false);
        return;
    }
    queuePedalJob (binding, "Save patch", std::move (work), std::move (ended));
}

void SavePatchDialogComponent::finish (int result)
{
    // Without an enclosing DialogWindow there is no modal state to end, and nothing happens.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}
