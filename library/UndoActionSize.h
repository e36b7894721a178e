#pragma once

// Every undo action of the patch list and the Patch Pool counts this many units: with the undo
// manager's 10 units kept, recording a new transaction drops every older one.
inline constexpr int undoActionUnits = 10;
