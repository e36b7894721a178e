/*
 * Ties a repeating timer to visibility: each tick advances the start angle and repaints. Hiding
 * stops the timer but keeps the angle, so the arc resumes where it was.
 */
#include "ui/LoadingIndicatorComponent.h"
#include "ui/Palette.h"

void LoadingIndicatorComponent::visibilityChanged()
{
    if (! isVisible())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (frameIntervalMs);
}

void LoadingIndicatorComponent::timerCallback()
{
    // 0.1 radian every 25 ms is 4 radians a second, a full turn in about 1.6 seconds.
    angle += 0.1f;
    repaint();
}

void LoadingIndicatorComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // The 8-pixel stroke reaches 4 beyond the radius, so taking 10 off the size leaves a 1-pixel
    // margin: width 50 gives radius 20 and an outer edge at 24 of 25.
    const auto rx = (bounds.getWidth() - 10.0f) / 2.0f;
    const auto ry = (bounds.getHeight() - 10.0f) / 2.0f;

    juce::Path arc;
    arc.addCentredArc (bounds.getCentreX(), bounds.getCentreY(), rx, ry, 0.0f, angle, angle + 0.1f, true);
    g.setColour (Palette::spinner);
    g.strokePath (arc, juce::PathStrokeType (8.0f));
}
