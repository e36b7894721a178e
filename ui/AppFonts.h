#pragma once

#include <juce_graphics/juce_graphics.h>

// The fonts of every page and widget. The faces follow the run's language (getRunLanguage, read once
// at start, so a change in the Preferences shows at the next start): a Japanese face for "ja", a
// Latin face otherwise. Installed fonts stand in for the faces of the original platform.

// A font of the application face; styleFlags are juce::Font's (0 plain, 1 bold).
juce::Font getAppFont (int styleFlags, float height);

// The faces that fonts naming no face of their own are drawn with (through the look-and-feel).
juce::String getDefaultSansFontName();
juce::String getDefaultSerifFontName();
juce::String getDefaultFixedFontName();

namespace AppFonts
{
    // The role of a face and the installed faces that stand in for it, first match wins.
    enum class Face { latin, japanese, sans, serif, fixed };

    // The face for a role among the given installed family names; the toolkit's default sans
    // placeholder when none of the candidates is installed.
    juce::String chooseFace (Face face, const juce::StringArray& installedFamilies);

    // chooseFace among the fonts installed on this machine (looked up once).
    juce::String installedFace (Face face);
}
