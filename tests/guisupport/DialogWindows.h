#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dialogs
{
    // The dialog window opened last that is still on the desktop; null when none is.
    inline juce::DialogWindow* findDialogWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                return window;
        return nullptr;
    }
}
