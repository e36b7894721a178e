#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The clipboard's header: one caption across the full width above a dark band; the column titles
// are never shown.
class ClipboardHeaderComponent : public juce::TableHeaderComponent
{
public:
    void paint (juce::Graphics&) override;
};
