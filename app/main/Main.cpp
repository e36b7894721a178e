// The process entry: the toolkit creates the application object and runs the message loop.
#include "app/TonvaraApplication.h"

START_JUCE_APPLICATION (TonvaraApplication)
