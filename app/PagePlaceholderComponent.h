#pragma once

#include "app/ShellServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Holds the place of a page that is not part of the application yet: the page background with the
// device-state notice that the pages show, and the page's name while a device is connected.
class PagePlaceholderComponent : public juce::Component
{
public:
    PagePlaceholderComponent (const juce::String& pageName, ShellDevice& device);

    void paint (juce::Graphics&) override;

private:
    ShellDevice& device;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PagePlaceholderComponent)
};
