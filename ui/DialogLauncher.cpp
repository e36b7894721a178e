/*
 * Moves the content into a dialog window, fixes the window's frame and size, and only then makes
 * it modal.
 */
#include "ui/DialogLauncher.h"

juce::DialogWindow* launchDialogWindow (std::unique_ptr<juce::Component> content, const juce::String& title,
                                        juce::Colour background, bool escapeCloses, bool closeButton)
{
    if (content == nullptr)
        return nullptr;

    juce::DialogWindow::LaunchOptions options;
    // Ownership passes to the options here, so the content must be reached through them from now
    // on.
    options.content.setOwned (content.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = escapeCloses;

    // Read before create(), which takes the content out of the options.
    const auto contentSize = options.content->getBounds();
    auto* window = options.create();
    if (window == nullptr)
        return nullptr;

    // The frame is settled before the window turns modal: changing it later re-creates the
    // window's peer, which ends a modal state.
    window->setTitleBarHeight (dialogTitleBarHeight);
    if (! closeButton)
        window->setTitleBarButtonsRequired (0, false);
    // Sizing by the content makes the window add its title bar and border around it, so the
    // content keeps the size it came with.
    window->setContentComponentSize (contentSize.getWidth(), contentSize.getHeight());
    window->centreAroundComponent (nullptr, window->getWidth(), window->getHeight());
    // The last argument makes the window delete itself on dismissal, so callers must not delete
    // the returned pointer.
    window->enterModalState (true, nullptr, true);
    return window;
}
