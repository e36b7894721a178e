#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// When a drag from inside the application may become a drag of files to other applications.
namespace DragOutRules
{
    // True while the mouse pointer lies on the window that holds the component (its top-level
    // component, when that is on the desktop). The toolkit asks for files once per drag, when the
    // drag has been over no target for a moment and its point seems to lie in none of the
    // application's windows; on X11 its own drag picture, a window of its own that lets clicks
    // through, hides ours from that test, so it also asks while the pointer is over ours. A drag
    // made a file drag there is over and can never reach a target inside the window (and the
    // toolkit then touches the picture it has just deleted), so files are offered only when this
    // is false.
    bool isPointerInsideOwnWindow (const juce::Component& component);
}
