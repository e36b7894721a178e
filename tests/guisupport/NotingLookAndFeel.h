/*
 * Passes alert windows through to the application's look while keeping their texts, so a test can
 * check what the user was told.
 */
#pragma once

#include "ui/TonvaraLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
    // The application's look, which also notes the message of every alert window it makes.
    class NotingLookAndFeel : public TonvaraLookAndFeel
    {
    public:
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                              const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType,
                                              int numButtons, juce::Component* associatedComponent) override
        {
            // Noted before the base class builds the window, so the text can still be read once
            // the window has closed.
            messages.add (message);
            return TonvaraLookAndFeel::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons, associatedComponent);
        }

        juce::StringArray messages;
    };
}
