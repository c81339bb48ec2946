// While no one can see the picture, in a hidden tab or while the browser
// has taken the canvas's pixels away, the program takes no turns, and once
// it can be seen again the pile goes on from the frame it had reached, none
// skipped (frames by the plain rules, pile.js).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { setTimeout: sleep } = require('node:timers/promises');
const web = require('./browser');
const { Pile } = require('./pile');
const { waitForPictures, picturesHanded, frameShown } = require('./pictures');

const TIMEOUT = { timeout: 300000 };
// A hidden page draws no animation frames, so waits there poll.
const POLL = { polling: 100, timeout: 60000 };

// Runs `pause`, which must stop the turns, and `resume`, which must let
// them go on, checking that none are taken in between and that the pile
// then goes on from where it was: the frames shown before and after differ
// by the pictures handed in between, each turn's one (a screenshot lies
// between the counts read around it).
async function checkPaused(page, pause, resume) {
  await waitForPictures(page);
  const pile = new Pile();
  const before = await frameShown(page, pile);
  assert.notEqual(before.frame, null, 'no frame of the pile before the pause');
  await pause();
  const paused = await picturesHanded(page);
  // Long enough for thousands of turns, were any taken.
  await sleep(1500);
  assert.equal(await picturesHanded(page), paused, 'pictures handed while paused');

  await resume();
  await waitForPictures(page);
  const after = await frameShown(page, pile);
  assert.notEqual(after.frame, null, 'no frame of the pile after the pause');
  const least = after.handed[0] - before.handed[1];
  const most = after.handed[1] - before.handed[0];
  const moved = after.frame - before.frame;
  assert.ok(
    moved >= least && moved <= most,
    `frame ${before.frame}, then frame ${after.frame}, ${least} to ${most} pictures later`,
  );
}

test('a hidden tab takes no turns, and shown again goes on from the same frame', TIMEOUT, async (t) => {
  const browser = await web.launch();
  t.after(() => browser.close());
  const { page } = await web.open(browser, web.fileUrl());
  const other = await browser.newPage();
  await page.bringToFront();
  await checkPaused(
    page,
    async () => {
      await other.bringToFront();
      await page.waitForFunction(() => document.hidden, POLL);
    },
    async () => {
      await page.bringToFront();
      await page.waitForFunction(() => !document.hidden, POLL);
    },
  );
});

// No browser here lets a page lose a 2D canvas's pixels on demand (a lost
// GPU does it), so the browser's two events are sent as it would send them.
test('a canvas whose pixels are lost takes no turns, says so, and goes on when they are back', TIMEOUT, async (t) => {
  const browser = await web.launch();
  t.after(() => browser.close());
  const { page } = await web.open(browser, web.fileUrl());
  const caption = () => page.$eval('#caption', (p) => p.textContent);
  const shown = await caption();
  await checkPaused(
    page,
    async () => {
      await page.evaluate(() => {
        document.getElementById('canvas').dispatchEvent(new Event('contextlost', { cancelable: true }));
      });
      assert.match(await caption(), /taken the picture away .* waits where it was/);
    },
    async () => {
      // Not back within a few seconds, the line says to reload.
      await page.waitForFunction(
        () => /reload the page/.test(document.getElementById('caption').textContent),
        POLL,
      );
      await page.evaluate(() => {
        document.getElementById('canvas').dispatchEvent(new Event('contextrestored'));
      });
      assert.equal(await caption(), shown);
    },
  );
});
