/*
 * Wraps a component in a dialog window of fixed size and opens it without blocking the caller.
 * Null content opens nothing and gives a null result.
 */
#include "app/DialogLauncher.h"

juce::DialogWindow* launchDialogWindow (std::unique_ptr<juce::Component> content, const juce::String& title,
                                        juce::Colour background, bool escapeCloses)
{
    if (content == nullptr)
        return nullptr;

    juce::DialogWindow::LaunchOptions options;
    // Ownership moves from the caller's pointer to the options and, at launch, to the window,
    // which deletes the content with itself.
    options.content.setOwned (content.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = escapeCloses;

    auto* window = options.launchAsync();
    if (window != nullptr)
        window->setTitleBarHeight (dialogTitleBarHeight);
    return window;
}
