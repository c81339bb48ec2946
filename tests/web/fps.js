// `make bench`'s lines for the browser, from one headless Chromium: the
// frames a second the page shows, read off two pictures `seconds` apart (the
// frame each shows found by the plain rules, pile.js), so nothing in the
// page counts; and, in a page of its own, the frame limit: as many frames a
// second as one copy of a picture's 1.44 MB and one putImageData of it onto
// a 600 x 600 canvas allow, run in calls of 8 ms as the page runs its turns.
//   node fps.js [seconds]
// Prints: frames seconds limit-frames limit-seconds.
'use strict';

const web = require('./browser');
const { Pile, SIDE } = require('./pile');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function pageFrames(browser, seconds) {
  const { page } = await web.open(browser, web.fileUrl());
  await sleep(1000);
  const pile = new Pile();
  const seen = [];
  for (let i = 0; i < 2; ++i) {
    if (i > 0) await sleep(seconds * 1000);
    const before = performance.now();
    const picture = await web.canvasPicture(page);
    seen.push({ at: (before + performance.now()) / 2, picture });
  }
  await page.close();
  const frames = seen.map(({ picture }) => {
    if (!pile.sweepUntilShown(web.cells(picture), 5000000)) throw new Error('no frame of the pile');
    return pile.sweeps;
  });
  return [frames[1] - frames[0], (seen[1].at - seen[0].at) / 1000];
}

async function limitFrames(browser, seconds) {
  const page = await browser.newPage();
  await page.setContent(`<canvas width="${SIDE}" height="${SIDE}"></canvas>`);
  const [frames, ms] = await page.evaluate(
    (side, ms) =>
      new Promise((resolve) => {
        const context = document.querySelector('canvas').getContext('2d', { alpha: false });
        const from = new Uint8ClampedArray(side * side * 4).map((_, i) => (i * 7) & 255);
        const image = new ImageData(side, side);
        const channel = new MessageChannel();
        const start = performance.now();
        let frames = 0;
        channel.port1.onmessage = () => {
          const until = performance.now() + 8;
          do {
            image.data.set(from);
            context.putImageData(image, 0, 0);
            ++frames;
          } while (performance.now() < until);
          const now = performance.now();
          if (now - start < ms) channel.port2.postMessage(0);
          else resolve([frames, now - start]);
        };
        channel.port2.postMessage(0);
      }),
    SIDE,
    seconds * 1000,
  );
  await page.close();
  return [frames, ms / 1000];
}

async function main() {
  const seconds = Number(process.argv[2] || 8);
  const browser = await web.launch();
  try {
    const [frames, took] = await pageFrames(browser, seconds);
    const [limit, limitTook] = await limitFrames(browser, seconds);
    console.log(frames, took.toFixed(3), limit, limitTook.toFixed(3));
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
