// The frames the page should show, by the plain rules, written here again
// for the test (not taken from the program): 400000 grains on the centre of
// a 600 x 600 grid, one synchronous toppling sweep per frame, each cell
// shown in one of five colours by its count capped at 4.
'use strict';

const SIDE = 600;
const START_GRAINS = 400000;
// Blue, cyan, yellow, red, white: 0, 1, 2, 3 and 4 or more grains.
const PALETTE = [
  [0, 0, 255],
  [0, 255, 255],
  [255, 255, 0],
  [255, 0, 0],
  [255, 255, 255],
];

// The palette index of an RGB colour, or -1 for any other colour.
function paletteIndex(r, g, b) {
  return PALETTE.findIndex((c) => c[0] === r && c[1] === g && c[2] === b);
}

class Pile {
  constructor() {
    this.grid = new Int32Array(SIDE * SIDE); // cell (x, y) at x * SIDE + y
    this.next = new Int32Array(SIDE * SIDE);
    this.grid[(SIDE / 2) * SIDE + SIDE / 2] = START_GRAINS;
    this.sweeps = 0;
  }

  // Copy, then topple every cell that was unstable before the sweep.
  sweep() {
    const from = this.grid;
    const to = this.next;
    to.set(from);
    for (let x = 0; x < SIDE; ++x) {
      for (let y = 0; y < SIDE; ++y) {
        const at = x * SIDE + y;
        if (from[at] <= 3) continue;
        to[at] -= 4;
        if (x > 0) to[at - SIDE] += 1;
        if (x < SIDE - 1) to[at + SIDE] += 1;
        if (y > 0) to[at - 1] += 1;
        if (y < SIDE - 1) to[at + 1] += 1;
      }
    }
    this.grid = to;
    this.next = from;
    ++this.sweeps;
  }

  // Whether `cells` (palette indices, row after row: cell (x, y) at
  // x + y * SIDE) shows the pile as it is now.
  shows(cells) {
    for (let y = 0; y < SIDE; ++y) {
      for (let x = 0; x < SIDE; ++x) {
        if (cells[x + y * SIDE] !== Math.min(this.grid[x * SIDE + y], 4)) return false;
      }
    }
    return true;
  }

  // Sweeps on until the pile looks like `cells`, up to `maxSweeps` sweeps in
  // all; false if it never does. As the pile only moves on, pictures taken
  // one after another are matched in turn by the same pile.
  sweepUntilShown(cells, maxSweeps) {
    for (;;) {
      if (this.shows(cells)) return true;
      if (this.sweeps >= maxSweeps) return false;
      this.sweep();
    }
  }
}

module.exports = { SIDE, PALETTE, paletteIndex, Pile };
