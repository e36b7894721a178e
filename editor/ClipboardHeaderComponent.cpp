/*
 * Draws a single made-up column through the look-and-feel, so the caption gets the usual table
 * header style; a header under five pixels high is all band.
 */
#include "editor/ClipboardHeaderComponent.h"

#include "editor/EditorPageColours.h"

void ClipboardHeaderComponent::paint (juce::Graphics& g)
{
    g.fillAll (EditorPageColours::header);
    const int band = juce::jmin (getHeight(), 5);
    g.setColour (EditorPageColours::strip);
    g.fillRect (0, getHeight() - band, getWidth(), band);
    getLookAndFeel().drawTableHeaderColumn (g, *this, juce::translate ("Clipboard"), 1, getWidth(), getHeight() - band,
                                            false, false, 0);
}
