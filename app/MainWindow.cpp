/*
 * Sets up the window around a MainContentComponent and connects the shared command manager to the
 * menu bar, the shortcuts and the quit path. The content registers its commands as it is built,
 * and the menus are put together from those registrations on demand. Every way of closing the
 * window ends in closeButtonPressed(), which only asks for the quit. The destructor detaches
 * whatever refers to the command manager before releasing it.
 */
#include "app/MainWindow.h"
#include "ui/Palette.h"

#include "app/AppCommandManager.h"
#include "app/MainContentComponent.h"
#include "ui/TonvaraLookAndFeel.h"

namespace
{
    // Leaves out commands nobody registered: Quit, for example, is missing when no JUCEApplication
    // exists.
    void addCommandIfKnown (juce::PopupMenu& menu, juce::CommandID id)
    {
        auto& commands = getCommandManager();
        if (commands.getCommandForID (id) != nullptr)
            menu.addCommandItem (&commands, id);
    }
}

MainWindow::MainWindow (const juce::String& name, ShellServices shellServices, std::function<void()> quit)
    : juce::DocumentWindow (name, Palette::windowTitle, juce::DocumentWindow::allButtons, true),
      editMenuName (juce::translate ("Edit")),
      helpMenuName (juce::translate ("Help")),
      services (shellServices),
      requestQuit (std::move (quit))
{
    // Set before the content is made, so its components find this look from the start.
    auto& look = TonvaraLookAndFeel::getInstance();
    look.setUsingNativeAlertWindows (false);
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // The window draws its own frame: no window manager is assumed.
    setUsingNativeTitleBar (false);

    // The application's own commands (Quit) come after the content's in the command chain.
    auto& commands = getCommandManager();
    if (auto* application = juce::JUCEApplication::getInstance())
        commands.registerAllCommandsForTarget (application);

    // On Linux the menu bar sits inside the window, above the content.
    setMenuBar (this);

    auto content = std::make_unique<MainContentComponent> (services);
    content->owner = this;
    // The window takes ownership; true makes it fit the content's size, which centreWithSize()
    // below then reads back.
    setContentOwned (content.release(), true);

    setResizable (true, true);
    setResizeLimits (1140, 640, 32768, 32768);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    setApplicationCommandManagerToWatch (&commands);
    addKeyListener (commands.getKeyMappings());
    quitRelay = std::make_unique<WindowQuitRelay> (*this, commands, [this] { closeButtonPressed(); });
}

MainWindow::~MainWindow()
{
    // The relay goes first, as it was given this window and the manager. The manager goes last: a
    // getCommandManager() call after the release would create a new one.
    quitRelay.reset();
    removeKeyListener (getCommandManager().getKeyMappings());
    setMenuBar (nullptr);
    clearContentComponent();
    setApplicationCommandManagerToWatch (nullptr);
    releaseCommandManager();
}

// Null once the content has been cleared.
MainContentComponent* MainWindow::getMainContent() const
{
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

// The function given to the constructor takes precedence over the application. With neither, the
// window simply stays open.
void MainWindow::closeButtonPressed()
{
    if (requestQuit)
        requestQuit();
    else if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

// The order fixes the indices that getMenuForIndex() tests: 0 for Edit, 1 for Help.
juce::StringArray MainWindow::getMenuBarNames()
{
    return { editMenuName, helpMenuName };
}

// Built from the current device ID on each call, so the two TMX-4 items are left out, not just
// greyed, for other pedals.
juce::PopupMenu MainWindow::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    const auto isTmx4 = services.device.getDeviceId() == tmx4DeviceId;

    if (index == 0)
    {
        addCommandIfKnown (menu, MainContentComponent::undoLastAction);
        if (isTmx4)
        {
            addCommandIfKnown (menu, MainContentComponent::showDeviceSettings);
            addCommandIfKnown (menu, MainContentComponent::allInitialize);
        }
        menu.addSeparator();
        addCommandIfKnown (menu, MainContentComponent::showPreferences);
        menu.addSeparator();
        addCommandIfKnown (menu, juce::StandardApplicationCommandIDs::quit);
    }
    else if (index == 1)
    {
        addCommandIfKnown (menu, MainContentComponent::showManual);
        addCommandIfKnown (menu, MainContentComponent::showUpdateHistory);
        menu.addSeparator();
        addCommandIfKnown (menu, MainContentComponent::showAbout);
    }
    return menu;
}

void MainWindow::menuItemSelected (int, int)
{
    // Command items are performed by the command manager.
}
