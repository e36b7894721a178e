/*
 * Computes two kinds of picture from a few numbers, so the same arguments give the same drawing.
 * The module picture is worked out pixel by pixel in a function handed to makeBmp, where the first
 * shape that covers a pixel decides its colour. The model picture is painted in layers with JUCE
 * graphics, later shapes over earlier ones, then encoded as JPEG in memory.
 */
#include "sim/ContentPictures.h"

#include "sim/EffectFileBuilder.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace sim
{
    namespace
    {
        constexpr int slotWidth = 28;
        constexpr int pictureHeight = 36;
        constexpr int modelWidth = 510;
        constexpr int modelHeight = 174;
        constexpr float jpegQuality = 0.85f;

        // Measures from the pixel's centre, hence the half, and compares squares to do without a
        // root.
        bool insideCircle (int x, int y, float cx, float cy, float radius)
        {
            const auto dx = float (x) + 0.5f - cx, dy = float (y) + 0.5f - cy;
            return dx * dx + dy * dy <= radius * radius;
        }
    }

    juce::MemoryBlock modulePicture (uint32_t effectId, int knobs, bool twoSlots)
    {
        const int width = twoSlots ? 2 * slotWidth : slotWidth;
        const int knobCount = std::clamp (knobs, 1, 6);
        // Up to three knobs share one row; five give (5 + 1) / 2 = 3 per row, so rows of three and
        // two.
        const int perRow = knobCount > 3 ? (knobCount + 1) / 2 : knobCount;
        // Mixes three bytes of the id down to 0 to 7: 0x01000010 gives 0x10 ^ 0x00 ^ 0x01 = 0x11,
        // so 1.
        const auto pattern = (effectId ^ (effectId >> 8) ^ (effectId >> 24)) & 0x7;

        return makeBmp (width, pictureHeight, [=] (int x, int y)
        {
            const Rgb ink { 0, 0, 0 }, paper { 255, 255, 255 }, shade { 160, 160, 160 };
            const bool border = x <= 1 || y <= 1 || x >= width - 2 || y >= pictureHeight - 2;
            // Every eighth diagonal of the outline turns grey; pattern 0 keeps it wholly black.
            if (border)
                return ((x + y) & 0x7) == pattern && pattern != 0 ? shade : ink;

            for (int k = 0; k < knobCount; ++k)
            {
                const int row = k / perRow, column = k % perRow;
                const auto cx = float (width) * (float (column) + 0.5f) / float (perRow);
                const auto cy = 8.0f + 8.0f * float (row);
                if (insideCircle (x, y, cx, cy, 3.2f))
                    return insideCircle (x, y, cx, cy, 1.2f) ? paper : ink;
            }
            if (insideCircle (x, y, float (width) / 2.0f, float (pictureHeight) - 8.0f, 4.5f))
                return ink;
            return y == 22 && x > 3 && x < width - 4 ? shade : paper;
        });
    }

    juce::MemoryBlock modelPicture (uint32_t colour, int footSwitches)
    {
        juce::Image image (juce::Image::RGB, modelWidth, modelHeight, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            // Forces full opacity, so a colour given without an alpha byte still shows.
            const juce::Colour body (colour | 0xFF000000u);
            g.setColour (body);
            g.fillRoundedRectangle (8.0f, 12.0f, float (modelWidth - 16), float (modelHeight - 24), 14.0f);
            g.setColour (body.darker (0.6f));
            g.drawRoundedRectangle (8.0f, 12.0f, float (modelWidth - 16), float (modelHeight - 24), 14.0f, 4.0f);
            g.setColour (juce::Colour (0xFF202428));
            g.fillRect (juce::Rectangle<float> (36.0f, 28.0f, 150.0f, 44.0f));
            const int switches = std::max (1, footSwitches);
            for (int i = 0; i < switches; ++i)
            {
                // Centres each switch in its equal share of the width between margins of 40: three
                // switches over 430 land at about 112, 255 and 398.
                const auto cx = 40.0f + (float (modelWidth) - 80.0f) * (float (i) + 0.5f) / float (switches);
                g.setColour (juce::Colour (0xFFD8DCE0));
                g.fillEllipse (cx - 16.0f, 104.0f, 32.0f, 32.0f);
                g.setColour (juce::Colour (0xFF30363C));
                g.drawEllipse (cx - 16.0f, 104.0f, 32.0f, 32.0f, 3.0f);
                g.fillEllipse (cx - 10.0f, 84.0f, 6.0f, 6.0f);
            }
            for (int k = 0; k < 5; ++k)
            {
                g.setColour (juce::Colour (0xFF30363C));
                g.fillEllipse (230.0f + 50.0f * float (k), 32.0f, 30.0f, 30.0f);
            }
        }

        juce::MemoryOutputStream out;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (jpegQuality);
        jpeg.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }
}
