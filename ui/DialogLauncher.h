#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Opens the content in a new dialog window of the application's own look (no native title bar, a
// 24-pixel title bar, not resizable), modal to the rest of the application, and returns at once.
// The window deletes itself and the content when it is dismissed. Returns the window.
juce::DialogWindow* launchDialogWindow (std::unique_ptr<juce::Component> content, const juce::String& title,
                                        juce::Colour background, bool escapeCloses, bool closeButton = true);

inline constexpr int dialogTitleBarHeight = 24;
