/*
 * Draws each arrow into a transparent image with one routine that takes the size and three points;
 * the four public functions differ only in these numbers.
 */
#include "library/PatchPageImages.h"

#include "library/PatchPoolColours.h"

namespace PatchPageImages
{
    namespace
    {
        // An elbow line through the three points with an arrow head at the last.
        juce::Image elbowArrow (int width, int height, juce::Point<float> start, juce::Point<float> corner, juce::Point<float> end)
        {
            juce::Image image (juce::Image::ARGB, width, height, true);
            juce::Graphics g (image);
            g.setColour (PatchPoolColours::arrow);

            // A unit vector along the last leg, so corner and end must differ. For backupArrowLeft
            // it is (1, 0), which puts headBase at (27, 28), 10 pixels short of the tip; the line
            // stops there and leaves the point sharp.
            const auto direction = (end - corner) / end.getDistanceFrom (corner);
            const auto headLength = 10.0f;
            const auto headBase = end - direction * headLength;
            juce::Path line;
            line.startNewSubPath (start);
            line.lineTo (corner);
            line.lineTo (headBase);
            g.strokePath (line, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

            // At right angles to the leg: 7 pixels each way make the head 14 wide.
            const juce::Point<float> across (-direction.y, direction.x);
            juce::Path head;
            head.addTriangle (end, headBase + across * 7.0f, headBase - across * 7.0f);
            g.fillPath (head);
            return image;
        }
    }

    juce::Image backupArrowLeft() { return elbowArrow (38, 36, { 4, 2 }, { 4, 28 }, { 37, 28 }); }
    juce::Image backupArrowRight() { return elbowArrow (40, 32, { 0, 26 }, { 32, 26 }, { 32, 0 }); }
    juce::Image restoreArrowLeft() { return elbowArrow (40, 32, { 40, 26 }, { 8, 26 }, { 8, 0 }); }
    juce::Image restoreArrowRight() { return elbowArrow (38, 36, { 34, 2 }, { 34, 28 }, { 1, 28 }); }
}
