#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The one command manager of the menus, made on first use. The main window releases it when it is
// destroyed (it must go before the toolkit shuts down); a later call makes a new one.
juce::ApplicationCommandManager& getCommandManager();
void releaseCommandManager();
