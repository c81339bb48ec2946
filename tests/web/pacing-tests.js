// The page's pacing as a user feels it, in one engine: the tab answers at
// once while the pile runs (the page never keeps the browser busy for long),
// and the frames do not follow the display's refresh (a slow display, or one
// a browser throttles, does not slow the pile).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { setTimeout: sleep } = require('node:timers/promises');
const web = require('./browser');
const { Pile } = require('./pile');
const { framesShown, withBrowser, MAX_FRAMES, TIMEOUT } = require('./page-tests');

// The longest a user may wait for the tab to take up their input, most of
// the time: a browser draws and handles input only between the page's tasks.
// The page's tasks run for 8 ms; three browsers on two busy cores made the
// median wait up to 50 ms here, as their processes wait for a core.
const ANSWER_MS = 70;

// Messages the page sends itself, one after another, for `ms`: each waits
// behind whatever the page is busy with, as a key press or a click does.
function waitsForTheTab(ms) {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    const waits = [];
    const end = performance.now() + ms;
    let sent = performance.now();
    channel.port1.onmessage = () => {
      const now = performance.now();
      waits.push(now - sent);
      if (now > end) {
        resolve(waits);
        return;
      }
      sent = now;
      channel.port2.postMessage(null);
    };
    channel.port2.postMessage(null);
  });
}

// Before the page's scripts: a display that refreshes `displayHz` times a
// second when the test sets it (0, the display's own rate, until then), and
// a count of the animation frames the page was given.
function slowDisplay() {
  const real = window.requestAnimationFrame.bind(window);
  window.displayHz = 0;
  window.animationFrames = 0;
  window.requestAnimationFrame = (callback) => {
    const run = (time) => {
      window.animationFrames++;
      callback(time);
    };
    if (!window.displayHz) return real(run);
    return setTimeout(() => run(performance.now()), 1000 / window.displayHz);
  };
}

// Frames a second shown over `seconds`, read off two pictures of the pile,
// both taken before either is matched: the reference's sweeps take longer
// than the program's, and must not count as time the program ran.
async function framesPerSecond(page, pile, seconds) {
  const started = Date.now();
  const pictures = [web.cells(await web.canvasPicture(page))];
  await sleep(seconds * 1000);
  pictures.push(web.cells(await web.canvasPicture(page)));
  const elapsed = (Date.now() - started) / 1000;
  const frames = pictures.map((shown, i) => {
    const from = pile.sweeps;
    assert.ok(
      pile.sweepUntilShown(shown, MAX_FRAMES),
      `picture ${i + 1} is no frame of the pile from frame ${from} up to frame ${MAX_FRAMES}`,
    );
    return pile.sweeps;
  });
  return (frames[1] - frames[0]) / elapsed;
}

function pacingTests(engine) {
  test(`${engine}: while the pile runs, the tab answers within ${ANSWER_MS} ms`, TIMEOUT, async (t) => {
    await withBrowser({ engine }, async (browser) => {
      const { page } = await web.open(browser, web.fileUrl());
      await framesShown(page, 1, 0);
      const waits = (await page.evaluate(waitsForTheTab, 3000)).sort((a, b) => a - b);
      const median = waits[Math.floor(waits.length / 2)];
      const q = (f) => waits[Math.floor(waits.length * f)].toFixed(1);
      t.diagnostic(`quartiles ${q(0.25)} ${q(0.5)} ${q(0.75)} ms, longest ${waits.at(-1).toFixed(1)} ms`);
      assert.ok(
        median < ANSWER_MS,
        `the tab took ${median.toFixed(1)} ms to answer at the median (longest ${waits.at(-1).toFixed(1)} ms,` +
          ` ${waits.length} messages): the page keeps the browser busy too long between answers`,
      );
    });
  });

  test(`${engine}: on a display that refreshes twice a second the pile runs as fast as on the real one`, TIMEOUT, async (t) => {
    const server = await web.serve({ before: slowDisplay });
    try {
      await withBrowser({ engine }, async (browser) => {
        const { page } = await web.open(browser, server.url);
        const pile = new Pile();
        await framesShown(page, 1, 0, pile);
        const real = await framesPerSecond(page, pile, 1);
        await page.evaluate(() => {
          window.displayHz = 2;
        });
        await sleep(300);
        const frames = await page.evaluate(() => window.animationFrames);
        const slow = await framesPerSecond(page, pile, 2);
        const perFrame = (slow * 2) / Math.max(1, (await page.evaluate(() => window.animationFrames)) - frames);
        t.diagnostic(`${slow.toFixed(0)} frames/s at 2 Hz, ${real.toFixed(0)} on the display`);
        assert.ok(
          slow > real / 3,
          `${slow.toFixed(0)} frames/s at a 2 Hz display against ${real.toFixed(0)} at the display's own rate` +
            ` (${perFrame.toFixed(1)} frames to an animation frame): the frames follow the display's refresh`,
        );
      });
    } finally {
      await server.close();
    }
  });
}

module.exports = { pacingTests };
