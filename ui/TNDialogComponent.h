#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The message dialog of every page: a message with an OK and/or a Cancel button, shown in a modal
// dialog window of the application's own look. OK ends the dialog with 1, Cancel with 0; a dialog
// with neither button is closed by the program (a modal cancel).
class TNDialogComponent : public juce::Component, private juce::Button::Listener
{
public:
    TNDialogComponent (const juce::String& message, bool showOk, bool showCancel);

    // Opens the content in a new modal dialog window and returns it at once (null for no content);
    // the window deletes itself and the content when it is dismissed.
    static juce::DialogWindow* launch (std::unique_ptr<juce::Component> content, const juce::String& title, int width,
                                       int height);
    // A notice with an OK button, opened from a message posted to the message thread, so that any
    // thread may call it and no dialog opens inside the caller's callback.
    static void postNotice (const juce::String& message, const juce::String& title);

    juce::TextButton& getOkButton() { return okButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    const juce::String& getMessage() const { return message; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::TextButton okButton, cancelButton;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TNDialogComponent)
};
