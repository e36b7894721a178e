/*
 * Turns a face role and the current language into the name of a font family that is installed. The
 * functions at the end pick the role, installedFace supplies the machine's font list, and
 * chooseFace decides from its arguments alone. The language is asked for on every call, but the
 * font list stays as it was at the first one.
 */
#include "ui/AppFonts.h"

#include "ui/LanguageSetting.h"

namespace AppFonts
{
    namespace
    {
        juce::StringArray candidatesFor (Face face)
        {
            switch (face)
            {
                case Face::latin:    return { "Liberation Sans", "DejaVu Sans" };
                // The Latin families at the end are tried before the toolkit's default name when
                // no Japanese font is installed.
                case Face::japanese: return { "VL PGothic", "VL Gothic", "Noto Sans CJK JP", "Liberation Sans", "DejaVu Sans" };
                case Face::sans:     return { "Liberation Sans", "DejaVu Sans" };
                case Face::serif:    return { "Liberation Serif", "DejaVu Serif" };
                case Face::fixed:    return { "Liberation Mono", "DejaVu Sans Mono" };
            }
            // Reached only with a value outside the enum; the empty list then leads chooseFace to
            // its fallback.
            return {};
        }
    }

    juce::String chooseFace (Face face, const juce::StringArray& installedFamilies)
    {
        // The candidates' order decides, not that of the installed list, and names must match in
        // case as well.
        for (const auto& candidate : candidatesFor (face))
            if (installedFamilies.contains (candidate))
                return candidate;

        return juce::Font::getDefaultSansSerifFontName();
    }

    juce::String installedFace (Face face)
    {
        static const juce::StringArray installed = juce::Font::findAllTypefaceNames();
        return chooseFace (face, installed);
    }
}

juce::Font getAppFont (int styleFlags, float height)
{
    const auto face = isJapaneseLanguage() ? AppFonts::Face::japanese : AppFonts::Face::latin;
    return juce::Font (AppFonts::installedFace (face), height, styleFlags);
}

juce::String getDefaultSansFontName()
{
    return AppFonts::installedFace (isJapaneseLanguage() ? AppFonts::Face::japanese : AppFonts::Face::sans);
}

juce::String getDefaultSerifFontName()
{
    // In Japanese the serif role, like the fixed one, gives way to the same Japanese face.
    return AppFonts::installedFace (isJapaneseLanguage() ? AppFonts::Face::japanese : AppFonts::Face::serif);
}

juce::String getDefaultFixedFontName()
{
    return AppFonts::installedFace (isJapaneseLanguage() ? AppFonts::Face::japanese : AppFonts::Face::fixed);
}
