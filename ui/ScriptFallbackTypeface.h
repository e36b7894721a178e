#pragma once

#include <juce_graphics/juce_graphics.h>

// A face that draws Japanese characters (kana, CJK ideographs and symbols, full-width forms) with a
// Japanese face and everything else with its own. The faces are chosen at start; Japanese texts that
// appear later in the run (a language chosen in the Preferences installs its translations at once)
// are drawn, not shown as empty boxes, while the layout keeps the faces of the start. Metrics are
// the primary face's.
//
// It relies on the system faces of JUCE on Linux (FreeType), whose glyph numbers are the characters
// themselves, so a glyph number tells which face it belongs to.
class ScriptFallbackTypeface : public juce::Typeface
{
public:
    ScriptFallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr japanese);

    // Whether the character is drawn with the Japanese face.
    static bool isJapaneseCharacter (juce::juce_wchar c) noexcept;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    juce::Typeface& faceFor (juce::juce_wchar c) const;

    const juce::Typeface::Ptr primary, japanese;
};
