// `make bench`'s line for the browser: the frames a second the page shows in
// headless Chromium, read off two pictures `seconds` apart (the frame each
// shows found by the plain rules, pile.js), so nothing in the page counts.
//   node fps.js [seconds]
// Prints: frames seconds (the frames between the pictures, the time between).
'use strict';

const web = require('./browser');
const { Pile } = require('./pile');

async function main() {
  const seconds = Number(process.argv[2] || 8);
  const browser = await web.launch();
  try {
    const { page } = await web.open(browser, web.fileUrl());
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const pile = new Pile();
    const seen = [];
    for (let i = 0; i < 2; ++i) {
      if (i > 0) await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
      const before = performance.now();
      const picture = await web.canvasPicture(page);
      seen.push({ at: (before + performance.now()) / 2, picture });
    }
    const frames = seen.map(({ picture }) => {
      if (!pile.sweepUntilShown(web.cells(picture), 5000000)) throw new Error('no frame of the pile');
      return pile.sweeps;
    });
    console.log(frames[1] - frames[0], ((seen[1].at - seen[0].at) / 1000).toFixed(3));
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
