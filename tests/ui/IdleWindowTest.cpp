// A window left alone slows its repaint timer (the build's juce_gui_basics, cmake/JuceIdleWindow.cmake):
// what is asked for afterwards must still come.
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    using testing_support::runMessageLoopUntil;

    // The window goes idle once nothing is pending and its backing image is released, 3 s after the
    // last paint; a little more makes sure the slow timer has taken over.
    constexpr int idleAfterMs = 3500;

    class CountingWindow : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::black);
            ++paints;
            lastPaintMs = juce::Time::getMillisecondCounter();
        }

        void leaveAlone()
        {
            runMessageLoopUntil ([this] { return juce::Time::getMillisecondCounter() - lastPaintMs > juce::uint32 (idleAfterMs); },
                                 idleAfterMs + testing_support::ampleWaitMs);
        }

        int paints = 0;
        juce::uint32 lastPaintMs = 0;
    };

    class IdleWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            window.setBounds (40, 40, 200, 120);
            window.addToDesktop (0);
            window.setVisible (true);
            ASSERT_TRUE (runMessageLoopUntil ([this] { return window.paints > 0; })) << "the first paint";
        }

        CountingWindow window;
    };
}

TEST_F (IdleWindowTest, ARepaintOfAWindowLeftAloneIsPainted)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        window.leaveAlone();
        const int before = window.paints;
        window.repaint();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return window.paints > before; }));
    }
}

TEST_F (IdleWindowTest, AVBlankListenerAddedToAWindowLeftAloneIsCalled)
{
    window.leaveAlone();
    int calls = 0;
    {
        const juce::VBlankAttachment attachment (&window, [&calls] { ++calls; });
        EXPECT_TRUE (runMessageLoopUntil ([&] { return calls > 3; })) << "called again and again";
    }
}
