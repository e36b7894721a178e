#pragma once

#include "editor/KnobRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The drawing of a pedal view's face, from the view's own state only. The face is 240 units wide;
// every coordinate is in face units, multiplied by the scale (face width / 240).
namespace PedalFace
{
    // What the face shows.
    struct State
    {
        uint32_t flags = 0;  // EffectPedalComponent::Flag bits
        int part = 0;
        int unitIndex = 0;
        uint8_t on = 0;
        uint8_t secondOn = 0;
        uint8_t pageA = 0;
        uint32_t looperState = 0;
        uint32_t tempo = 0;
        std::string effectName;   // UTF-8
        std::string categoryName; // UTF-8
        bool selected = false;
        bool showKnobs = false;
        double scale = 1.0;
        std::vector<KnobRecord> knobRecords;
    };

    // The faces of one scale, made once per size rather than in every paint.
    struct Fonts
    {
        explicit Fonts (double scale = 1.0);
        double scale;
        juce::Font bold9, bold14, bold15, bold24, bold30, plain10, plain13, plain16;
    };

    // The display window's content.
    enum class WindowView { parameters, play, looper };
    WindowView windowViewOf (const State& state);

    // The part of the name a view shows: all of it on part 0, the first half (rounded up) of its
    // characters on part 1, the rest on part 2. Counted in characters, never in bytes.
    juce::String nameForPart (const std::string& effectName, int part);

    // The looper's state word on part 0 or 1.
    juce::String looperWord (uint32_t looperState, int part);

    // The note symbol of a note code, and the digits drawn beside it (none, "3", or the count).
    struct NoteSymbol
    {
        int image = 0; // an EditorImages::Id
        juce::String digits;
        bool countBox = false; // digits are a repeat count, left-aligned in the wider box
    };
    std::optional<NoteSymbol> noteSymbolOf (uint32_t noteCode, uint8_t noteCount);

    // Draws the face into a view of that width; nothing when the width is not positive.
    void paint (juce::Graphics& g, const State& state, int width, const Fonts& fonts);
}
