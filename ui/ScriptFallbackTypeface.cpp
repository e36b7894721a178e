/*
 * Splits text between two faces by character. Layout cuts the text into runs that share a face and
 * joins their offsets into one line; drawing receives only a glyph number and passes it to faceFor
 * as a character. Both steps must choose the same face, so any change to the ranges has to go
 * through isJapaneseCharacter. Neither face may be null.
 */
#include "ui/ScriptFallbackTypeface.h"

// The base class is initialised before the members, so the name and style are read before the
// faces are moved away.
ScriptFallbackTypeface::ScriptFallbackTypeface (juce::Typeface::Ptr primaryFace, juce::Typeface::Ptr japaneseFace)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()), primary (std::move (primaryFace)), japanese (std::move (japaneseFace))
{
}

bool ScriptFallbackTypeface::isJapaneseCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 0x2E80 && c <= 0x9FFF)   // CJK radicals and symbols, kana, CJK ideographs
           || (c >= 0xF900 && c <= 0xFAFF) // CJK compatibility ideographs
           || (c >= 0xFF00 && c <= 0xFFEF); // full-width and half-width forms
}

juce::Typeface& ScriptFallbackTypeface::faceFor (juce::juce_wchar c) const
{
    return isJapaneseCharacter (c) ? *japanese : *primary;
}

float ScriptFallbackTypeface::getAscent() const { return primary->getAscent(); }
float ScriptFallbackTypeface::getDescent() const { return primary->getDescent(); }
float ScriptFallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool ScriptFallbackTypeface::isHinted() const { return primary->isHinted(); }

float ScriptFallbackTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void ScriptFallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    // Each run of characters of one face is laid out by that face, so kerning inside a run stays.
    xOffsets.add (0.0f);
    float x = 0.0f;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto start = t;
        auto& face = faceFor (*t);
        // The first character matches its own face, so a run is never empty and the outer loop
        // always advances.
        while (! t.isEmpty() && &faceFor (*t) == &face)
            ++t;

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face.getGlyphPositions (juce::String (start, t), runGlyphs, runOffsets);
        glyphs.addArray (runGlyphs);
        // A run's offsets start with its own 0, which is skipped: runs of 0, 5, 9 and 0, 7 join to
        // 0, 5, 9, 16, one offset more than there are glyphs.
        for (int i = 1; i < runOffsets.size(); ++i)
            xOffsets.add (x + runOffsets[i]);
        if (! runOffsets.isEmpty())
            x += runOffsets.getLast();
    }
}

bool ScriptFallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    return faceFor (static_cast<juce::juce_wchar> (glyphNumber)).getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* ScriptFallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    return faceFor (static_cast<juce::juce_wchar> (glyphNumber)).getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}
