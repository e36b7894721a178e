#pragma once

#include "ui/TNDialogComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace testing_support
{
    // The modal dialog windows on the desktop.
    inline std::vector<juce::DialogWindow*> dialogWindows()
    {
        std::vector<juce::DialogWindow*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (window->isCurrentlyModal())
                    found.push_back (window);
        return found;
    }

    // The notice in the only modal dialog window; null when there is none, or more than one.
    inline TNDialogComponent* onlyDialog()
    {
        const auto windows = dialogWindows();
        return windows.size() == 1 ? dynamic_cast<TNDialogComponent*> (windows.front()->getContentComponent()) : nullptr;
    }
}
