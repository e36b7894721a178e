#pragma once

#include "app/ShellServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stands in for a page in the shell's tests, which build no real page: the page background with the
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
