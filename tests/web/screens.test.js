// The page on screens of every shape and device pixel ratio: the whole
// picture in view with its line under it, as large as fits (no wider than
// the viewport less a margin), the canvas holding the very device pixels it
// covers, each of them one of the five colours and showing a frame of the
// plain rules (pile.js): whole blocks of device pixels to a cell where they
// fit, nearest-neighbour blocks where they do not; and refitted when only
// the ratio changes, which fires no resize, or only the size.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const web = require('./browser');
const { SIDE, paletteIndex } = require('./pile');
const { waitForPictures, frameShown } = require('./pictures');

const TIMEOUT = { timeout: 300000 };

// Where the canvas and its line lie, in CSS pixels, and the canvas's own size.
function layout(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    const line = document.getElementById('caption').getBoundingClientRect();
    const root = document.documentElement;
    return {
      ratio: window.devicePixelRatio,
      canvas: { left: canvas.left, top: canvas.top, right: canvas.right, bottom: canvas.bottom, width: canvas.width },
      line: { top: line.top, bottom: line.bottom },
      store: [document.getElementById('canvas').width, document.getElementById('canvas').height],
      view: { width: root.clientWidth, height: root.clientHeight, scrollWidth: root.scrollWidth },
    };
  });
}

// The device pixels of a picture of the canvas that are not the colour of
// the cell that a nearest-neighbour scaling of 600 cells to png.width pixels
// puts there (a pixel whose centre lies within a hair of two cells may show
// either), the first few.
function wrongPixels(png, shown) {
  const scale = SIDE / png.width;
  const cellsAt = Array.from({ length: png.width }, (_, p) => [
    ...new Set([-1e-6, 0, 1e-6].map((e) => Math.floor((p + 0.5) * scale + e))),
  ]);
  const wrong = [];
  for (let py = 0; py < png.height && wrong.length < 5; ++py) {
    for (let px = 0; px < png.width && wrong.length < 5; ++px) {
      const at = 4 * (py * png.width + px);
      const colour = paletteIndex(png.data[at], png.data[at + 1], png.data[at + 2]);
      const fits = cellsAt[py].some((cy) => cellsAt[px].some((cx) => shown[cx + cy * SIDE] === colour));
      if (colour < 0 || !fits) wrong.push(`(${px}, ${py}) colour ${colour}`);
    }
  }
  return wrong;
}

// The frame the canvas shows, every device pixel of it checked.
async function checkPicture(page) {
  const { frame, png } = await frameShown(page);
  assert.notEqual(frame, null, 'no frame of the pile');
  assert.deepEqual(wrongPixels(png, web.cells(png)), [], 'device pixels not of their cell');
  return frame;
}

// Viewports, and what the picture must be in each: `whole` its natural size,
// 600 cells of k x k device pixels, k the whole number nearest the ratio;
// `width` the viewport's width less at most 20 CSS pixels (a phone held
// upright); `height` as tall as leaves room for the line under it.
const SCREENS = [
  ...[1, 1.25, 1.5, 2, 2.625, 3].map((ratio) => ({
    name: `desktop 1000 x 900 at ${ratio}`,
    viewport: { width: 1000, height: 900, deviceScaleFactor: ratio },
    fills: 'whole',
  })),
  ...[
    [390, 844, 3],
    [360, 640, 3],
    [320, 640, 2],
  ].map(([width, height, ratio]) => ({
    name: `phone ${width} x ${height} at ${ratio}`,
    viewport: { width, height, deviceScaleFactor: ratio, isMobile: true, hasTouch: true },
    fills: 'width',
  })),
  { name: 'a low window 900 x 420 at 2', viewport: { width: 900, height: 420, deviceScaleFactor: 2 }, fills: 'height' },
];

function checkLayout(got, fills) {
  const { canvas, line, view, ratio, store } = got;
  const where = JSON.stringify(got);
  assert.ok(view.scrollWidth <= view.width, `sideways scrolling: ${where}`);
  assert.ok(canvas.left >= 0 && canvas.right <= view.width && canvas.top >= 0, `picture cut: ${where}`);
  assert.ok(canvas.bottom <= line.top && line.bottom <= view.height, `line not under it in view: ${where}`);
  // The canvas holds the device pixels it covers: the browser scales nothing.
  assert.equal(store[0], store[1]);
  // Layout rounds sizes to a 64th of a CSS pixel.
  assert.ok(Math.abs(canvas.width * ratio - store[0]) < 0.1, `canvas ${store[0]} for ${canvas.width * ratio}: ${where}`);
  if (fills === 'whole') assert.equal(store[0], SIDE * Math.max(1, Math.round(ratio)), where);
  if (fills === 'width') assert.ok(canvas.width >= view.width - 20, `not as wide as fits: ${where}`);
  if (fills === 'height') assert.ok(view.height - line.bottom <= 20, `not as tall as fits: ${where}`);
}

test('on every screen the whole picture fits, crisp, with its line under it', TIMEOUT, async (t) => {
  const browser = await web.launch();
  t.after(() => browser.close());
  const { page } = await web.open(browser, web.fileUrl());
  for (const screen of SCREENS) {
    await t.test(screen.name, async () => {
      // Loaded afresh in the viewport, as a phone opens it.
      await page.setViewport(screen.viewport);
      await page.reload({ waitUntil: 'load' });
      await waitForPictures(page);
      checkLayout(await layout(page), screen.fills);
      await checkPicture(page);
    });
  }
});

test('a new device pixel ratio alone, with no resize, refits the picture', TIMEOUT, async (t) => {
  const browser = await web.launch();
  t.after(() => browser.close());
  const { page } = await web.open(browser, web.fileUrl());
  await waitForPictures(page);
  let last = 0;
  for (const ratio of [1.25, 2, 3, 1.5, 1]) {
    await t.test(`to ${ratio}`, async () => {
      await page.setViewport({ width: 1000, height: 900, deviceScaleFactor: ratio });
      await waitForPictures(page);
      checkLayout(await layout(page), 'whole');
      const frame = await checkPicture(page);
      assert.ok(frame > last, `frame ${frame} after frame ${last}`);
      last = frame;
    });
  }
});

test('a window made smaller or larger at the same ratio refits the picture', TIMEOUT, async (t) => {
  const browser = await web.launch();
  t.after(() => browser.close());
  const { page } = await web.open(browser, web.fileUrl());
  await page.setViewport({ width: 1000, height: 900, deviceScaleFactor: 2 });
  await waitForPictures(page);
  const sizes = [
    { width: 900, height: 420, fills: 'height' },
    { width: 420, height: 900, fills: 'width' },
    { width: 1000, height: 900, fills: 'whole' },
  ];
  for (const { width, height, fills } of sizes) {
    await t.test(`to ${width} x ${height}`, async () => {
      await page.setViewport({ width, height, deviceScaleFactor: 2 });
      await waitForPictures(page);
      checkLayout(await layout(page), fills);
      await checkPicture(page);
    });
  }
});
