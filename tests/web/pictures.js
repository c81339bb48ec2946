// What the tests of the page's screens, pauses and hosting share: the
// pictures the program hands the page, counted as it hands them (each turn
// hands one, so the count is the turns taken), and the frame of the plain
// rules (pile.js) that a picture of the canvas shows.
'use strict';

const web = require('./browser');
const { Pile } = require('./pile');

// No picture these tests take lies this far into the avalanche.
const MAX_FRAMES = 30000;

// Waits until the program runs and has handed the page `count` pictures
// more than when this was first called (counting starts then).
async function waitForPictures(page, count = 1) {
  const wait = { polling: 100, timeout: 60000 };
  await page.waitForFunction(() => document.getElementById('error') || (window.Module && Module.calledRun), wait);
  const start = await page.evaluate(() => {
    if (document.getElementById('error')) throw new Error(document.getElementById('error').textContent);
    if (window.picturesHanded === undefined) {
      window.picturesHanded = 0;
      const show = Module.showPicture;
      Module.showPicture = function () {
        ++window.picturesHanded;
        return show.apply(this, arguments);
      };
    }
    return window.picturesHanded;
  });
  await page.waitForFunction((until) => window.picturesHanded >= until, wait, start + count);
}

function picturesHanded(page) {
  return page.evaluate(() => window.picturesHanded);
}

// The frame that the canvas shows now, found by sweeping `pile` on (a new
// one by default), and the pictures handed just before and just after the
// screenshot, between which it was taken. Null for no frame of the pile.
async function frameShown(page, pile = new Pile()) {
  const before = await picturesHanded(page);
  const png = await web.canvasPicture(page);
  const after = await picturesHanded(page);
  const frame = pile.sweepUntilShown(web.cells(png), MAX_FRAMES) ? pile.sweeps : null;
  return { frame, png, handed: [before, after] };
}

module.exports = { MAX_FRAMES, waitForPictures, picturesHanded, frameShown };
