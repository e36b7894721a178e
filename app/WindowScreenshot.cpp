/*
 * Polls a condition on the message thread's timer and takes the picture once the condition has
 * been seen and the settle time has passed, or when the time-out is over. Either way the timer
 * stops before the callback runs, so the callback comes once.
 */
#include "app/WindowScreenshot.h"

WindowScreenshot::WindowScreenshot (juce::Component& c, juce::File file, std::function<bool()> isReady,
                                    std::function<void (bool)> onDone)
    : component (c), target (std::move (file)), ready (std::move (isReady)), done (std::move (onDone)),
      start (juce::Time::getMillisecondCounter())
{
    startTimer (pollIntervalMs);
}

bool WindowScreenshot::write (juce::Component& c, const juce::File& file)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    if (! image.isValid() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (file);
    {
        // The inner block closes the stream before the temporary file takes the target's place, so
        // a failed write leaves an existing target as it was.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void WindowScreenshot::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (ready == nullptr || ready())
    {
        if (readySince == 0)
            readySince = now;
        // If the condition is first seen at 1000 ms, the picture comes with the first tick at or
        // after 1500 ms.
        if (now - readySince < static_cast<juce::uint32> (settleMs))
            return;

        stopTimer();
        const auto written = write (component, target);
        if (done)
            done (written);
        return;
    }

    if (now - start > static_cast<juce::uint32> (timeoutMs))
    {
        // The picture still shows how far it got; the run counts as failed.
        stopTimer();
        write (component, target);
        if (done)
            done (false);
    }
}
