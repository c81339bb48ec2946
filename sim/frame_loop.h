// The frame loop: one turn draws the current grid, presents it, takes one
// event and advances the field by one sweep. The loop repeats turns, with no
// pause between them, until a quit request is seen at the top of a turn.
//
// Kept apart from main so that tests can drive the very loop the program runs.
// The loop needs the screen and grids that StartUp prepares.
#pragma once

#include <cstdint>

#include "field.h"

// The program's start-up: the "Corvala" window, input watching its events,
// the GRID_SIZE canvas cleared to opaque black, and the initial pile on grid
// 0, the current grid.
void StartUp();

// One turn; returns the new current grid index.
int RunFrame(int cur, const Palette& palette);

// Runs turns until input.QuitRequested() holds at the top of one. Leaves the
// current grid index in `cur` and returns the number of turns run, which is
// the number of frames presented and of sweeps done. The turns are run by
// the platform (RunTurns in Platform.h): in a browser this never returns.
std::uint64_t RunFrameLoop(int& cur, const Palette& palette);
