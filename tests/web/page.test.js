// Corvala's page in the installed Chromium: it loads from disk and from a
// web server, shows the very frames of the plain rules (pile.js), one after
// another, crisp at a device scale factor of 2, through SDL's software path
// where WebGL is off; a failing SDL call's line takes the picture's place;
// keys and the mouse change nothing, and the browser keeps its own keys.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');
const web = require('./browser');
const { SIDE, paletteIndex, Pile } = require('./pile');

// No picture a test takes lies this far into the avalanche: a few seconds at
// well under 5,000 frames a second. Past it, a picture matches no frame.
const MAX_FRAMES = 30000;

// Takes `count` pictures of the canvas, `gapMs` apart, and the frame each
// shows, in order. Each must be a frame of the pile; the pile only moves on,
// so one pile matches them in turn.
async function framesShown(page, count, gapMs) {
  const pile = new Pile();
  const frames = [];
  for (let i = 0; i < count; ++i) {
    if (i > 0) await sleep(gapMs);
    const shown = web.cells(await web.canvasPicture(page));
    assert.ok(
      pile.sweepUntilShown(shown, MAX_FRAMES),
      `picture ${i + 1} is no frame of the pile up to frame ${MAX_FRAMES}` +
        ` (after frame ${frames.at(-1) ?? 'none'})`,
    );
    frames.push(pile.sweeps);
  }
  return frames;
}

// A guard against a hung browser; a test takes well under a minute here.
const TIMEOUT = { timeout: 300000 };

async function withBrowser(options, body) {
  const browser = await web.launch(options);
  try {
    return await body(browser);
  } finally {
    await browser.close();
  }
}

test('from file:// and from a server on 127.0.0.1 the page shows the frames, advancing', TIMEOUT, async (t) => {
  const server = await web.serve();
  t.after(() => server.close());
  await withBrowser({}, async (browser) => {
    for (const url of [web.fileUrl(), server.url]) {
      await t.test(url.split(':')[0], async () => {
        const { page, console: log } = await web.open(browser, url);
        assert.equal(await page.title(), 'Corvala');
        assert.equal(await page.$('#error'), null, `error line shown: ${log.join('\n')}`);
        const box = await page.$eval('#canvas', (c) => {
          const r = c.getBoundingClientRect();
          return { width: r.width, height: r.height, left: r.left, right: innerWidth - r.right };
        });
        assert.deepEqual([box.width, box.height], [SIDE, SIDE]);
        assert.ok(Math.abs(box.left - box.right) <= 1, `not centred: ${JSON.stringify(box)}`);
        const [first, second] = await framesShown(page, 2, 1500);
        assert.ok(second > first, `frame ${first}, then frame ${second}`);
        await page.close();
      });
    }
  });
});

test('at device scale factor 2 the picture holds the five colours only, 2 x 2 to a cell', TIMEOUT, async () => {
  await withBrowser({ deviceScaleFactor: 2 }, async (browser) => {
    const { page } = await web.open(browser, web.fileUrl());
    await sleep(1000);
    const png = await web.canvasPicture(page);
    assert.deepEqual([png.width, png.height], [2 * SIDE, 2 * SIDE]);
    const blended = [];
    for (let at = 0; at < png.data.length && blended.length < 5; at += 4) {
      if (paletteIndex(png.data[at], png.data[at + 1], png.data[at + 2]) < 0) {
        blended.push(`(${(at / 4) % png.width}, ${Math.floor(at / 4 / png.width)})`);
      }
    }
    assert.deepEqual(blended, [], 'device pixels in none of the five colours');
    assert.ok(new Pile().sweepUntilShown(web.cells(png), MAX_FRAMES), 'no frame of the pile');
  });
});

test("without WebGL the page shows the frames through SDL's software path", TIMEOUT, async () => {
  await withBrowser({ webgl: false }, async (browser) => {
    const { page, console: log } = await web.open(browser, web.fileUrl());
    assert.equal(await page.$('#error'), null, `error line shown: ${log.join('\n')}`);
    assert.equal(await page.evaluate(() => ENV.SDL_RENDER_DRIVER), 'software');
    const [first, second] = await framesShown(page, 2, 1500);
    assert.ok(second > first, `frame ${first}, then frame ${second}`);
  });
});

// What goes wrong, made to happen before the page's own script runs, and the
// line the page must show in the picture's place, with no program running.
const FAILURES = [
  {
    name: 'a failing SDL call',
    line: 'Error in CSDL::Init : nonsense not available',
    ended: [true, 1],
    // SDL asked for a video driver it lacks, through the environment the
    // page gives the program, as a desktop user's SDL_VIDEODRIVER would.
    before: () => {
      let module;
      Object.defineProperty(window, 'Module', {
        configurable: true,
        get: () => module,
        set: (value) => {
          if (value && Array.isArray(value.preRun) && !module) {
            value.preRun.push(() => {
              ENV.SDL_VIDEODRIVER = 'nonsense';
            });
          }
          module = value;
        },
      });
    },
  },
  {
    name: 'a browser without WebAssembly SIMD',
    line:
      'This browser cannot run Corvala: it lacks WebAssembly SIMD, which ' +
      'Chrome and Edge 91, Firefox 89, Safari 16.4 and later versions have.',
    ended: [false, null],
    before: () => {
      WebAssembly.validate = () => false;
    },
  },
];

test('what fails shows its line in place of the picture', TIMEOUT, async (t) => {
  await withBrowser({}, async (browser) => {
    for (const failure of FAILURES) {
      await t.test(failure.name, async () => {
        const page = await browser.newPage();
        const log = [];
        page.on('console', (message) => log.push(message.text()));
        await page.evaluateOnNewDocument(failure.before);
        await page.goto(web.fileUrl(), { waitUntil: 'load' });
        await page.waitForSelector('#error', { timeout: 60000 });
        assert.equal(await page.$eval('#error', (p) => p.textContent), failure.line);
        assert.equal(await page.$('#canvas'), null);
        // The program's own line goes to the console too, as to standard
        // output.
        if (failure.line.startsWith('Error in ')) {
          assert.ok(log.includes(failure.line), `console: ${log.join('\n')}`);
        }
        // Whether the program started, and the status it ended with (which
        // nothing in a browser reads): CSDL's fatal path exits with 1.
        const ended = await page.evaluate(() => [Module.calledRun === true, EXITSTATUS ?? null]);
        assert.deepEqual(ended, failure.ended);
        await page.close();
      });
    }
  });
});

// Real key presses and clicks, through the X server to a browser window, as
// a user's: the browser's own keys only work if the page leaves them alone.
test('keys and the mouse change nothing, and F5 still reloads the page', TIMEOUT, async (t) => {
  const xvfb = await web.startXvfb();
  t.after(() => xvfb.stop());
  const xdotool = (...args) =>
    execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } });
  await withBrowser({ display: xvfb.display }, async (browser) => {
    const { page } = await web.open(browser, web.fileUrl());
    await page.evaluate(() => {
      window.notReloaded = true;
    });
    const windows = xdotool('search', '--sync', '--name', 'Corvala').toString().trim().split('\n');
    xdotool('windowfocus', '--sync', windows.at(-1));
    const box = await page.$eval('#canvas', (c) => {
      const r = c.getBoundingClientRect();
      return { x: r.x + window.screenX, y: r.y + window.screenY + outerHeight - innerHeight };
    });

    const frames = await framesShown(page, 1, 0);
    xdotool('type', '--delay', '20', 'q x 1');
    xdotool('key', '--delay', '20', 'Escape', 'Return', 'space', 'Up', 'Left', 'Tab');
    for (const [dx, dy] of [[10, 10], [300, 300], [590, 20]]) {
      xdotool('mousemove', String(box.x + dx), String(box.y + dy), 'click', '1', 'click', '4');
    }
    // Still the same pile, going on, and the same page.
    const pile = new Pile();
    const after = [];
    for (let i = 0; i < 2; ++i) {
      await sleep(1000);
      const shown = web.cells(await web.canvasPicture(page));
      assert.ok(pile.sweepUntilShown(shown, MAX_FRAMES), 'no frame of the pile after input');
      after.push(pile.sweeps);
    }
    assert.ok(after[0] > frames[0] && after[1] > after[0], `frames ${frames}, then ${after}`);
    assert.equal(await page.evaluate(() => window.notReloaded), true);

    const reloaded = page.waitForNavigation({ timeout: 60000 });
    xdotool('windowfocus', '--sync', windows.at(-1));
    xdotool('key', 'F5');
    await reloaded;
    assert.equal(await page.evaluate(() => window.notReloaded), undefined);
  });
});
