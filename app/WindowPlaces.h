#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainContentComponent;

// Where the named places of the main window are on the screen, and what the Editor page shows
// there, for tests that drive the window from outside with the mouse and read the screen. Message
// thread. Bounds are [x, y, width, height] in the X screen's pixels; a place is named only while it
// is showing. While the Editor page shows:
//   "editor"                      the page
//   "button.add" ... "button.tuner"  ADD, DELETE, CLIP, SAVE, TAP and TUNER
//   "strip", "strip.item.<i>"     the effect strip and its items, left to right
//   "tuner"                       the tuner's place (where the strip is, a little wider)
//   "pedal.<i>", with ".knob.<k>", ".switch", ".lamp", ".display"
//                                 pedal view i (unit i), its visible knobs, foot switch, lamp and
//                                 display window
//   "patchList", "patchList.row.<r>", "clipboard", "clipboard.row.<r>"
//                                 the lists and their rows that lie wholly in view
// and beside the places, what the window shows: the tab, how many modal components (dialogs) are
// open, whether it has seen a mouse button pressed and not yet released, whether the pedal is
// connected, whether the page switches' device jobs (entering the
// editor) have run, and on the Editor page the list's
// selected row, the clipboard's rows and clicked row, the strip's mode and items, whether the tuner
// shows, and per pedal view its unit, effect, part, lamp and four knobs (for a knob with a record:
// the parameter it turns, its last position, the value text shown and the value it sends at its
// position).
namespace WindowPlaces
{
    juce::var describe (MainContentComponent& content);
}
