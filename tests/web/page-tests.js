// The page's cases, run in one engine (browser.js's ENGINES) by its test
// file: it loads from disk and from a web server and shows the very frames
// of the plain rules (pile.js), one after another; crisp at every ratio and
// after a zoom; through SDL's software path where WebGL is off; a failing
// SDL call's line takes the picture's place; keys, clicks and the wheel
// change nothing, the wheel scrolls the page and the browser keeps its keys.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');
const web = require('./browser');
const { SIDE, Pile } = require('./pile');

// No picture a test takes lies this far into the avalanche: a few seconds at
// well under 10,000 frames a second. Past it, a picture matches no frame.
const MAX_FRAMES = 60000;

// A guard against a hung browser; a test takes well under a minute here.
const TIMEOUT = { timeout: 300000 };

// Takes `count` pictures of the canvas, `gapMs` apart, and the frame each
// shows, in order. Each must be a frame of the pile; the pile only moves on,
// so one pile matches them in turn.
async function framesShown(page, count, gapMs, pile = new Pile()) {
  const frames = [];
  for (let i = 0; i < count; ++i) {
    if (i > 0) await sleep(gapMs);
    const from = pile.sweeps;
    const shown = web.cells(await web.canvasPicture(page));
    assert.ok(
      pile.sweepUntilShown(shown, MAX_FRAMES),
      `picture ${i + 1} is no frame of the pile from frame ${from} up to frame ${MAX_FRAMES}`,
    );
    frames.push(pile.sweeps);
  }
  return frames;
}

async function withBrowser(options, body) {
  const browser = await web.launch(options);
  try {
    return await body(browser);
  } finally {
    await browser.close();
  }
}

// The picture as the user sees it at the page's current size and ratio:
// all of it in the viewport, no cell lost (at least a device pixel each),
// five colours only, each cell a block of its own colour, and a frame.
async function assertCrisp(page, where) {
  const view = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return {
      ratio: window.devicePixelRatio,
      box: [r.left, r.top, r.right, r.bottom],
      viewport: [document.documentElement.clientWidth, document.documentElement.clientHeight],
    };
  });
  const [left, top, right, bottom] = view.box;
  const [width, height] = view.viewport;
  assert.ok(
    left >= -0.5 && top >= -0.5 && right <= width + 0.5 && bottom <= height + 0.5,
    `${where}: the picture, [${view.box.map((v) => v.toFixed(1))}] CSS px, does not fit the` +
      ` ${width} x ${height} viewport at ratio ${view.ratio}`,
  );
  const png = await web.canvasPicture(page);
  assert.ok(
    png.width >= SIDE && png.height >= SIDE,
    `${where}: the picture is ${png.width} x ${png.height} device pixels for ${SIDE} x ${SIDE} cells`,
  );
  const found = web.blur(png);
  assert.deepEqual(
    { offPalette: found.offPaletteCount, offCell: found.offCellCount },
    { offPalette: 0, offCell: 0 },
    `${where}: ${png.width} x ${png.height} device pixels, blended or uneven; in none of the five` +
      ` colours: ${found.offPalette.join(' ')}; not their cell's colour: ${found.offCell.join(' ')}`,
  );
  assert.ok(new Pile().sweepUntilShown(web.cells(png), MAX_FRAMES), `${where}: no frame of the pile`);
}

// The picture's place and size in device pixels.
function deviceBox(page) {
  return page.$eval('#canvas', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map((v) => Math.round(v * window.devicePixelRatio));
  });
}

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

// The console's lines, kept in the page as they are written (WebKit's driver
// will not hand over the browser's log), then the failure made to happen.
function recordConsoleThen(before) {
  return `function () {
    window.consoleLines = [];
    for (const level of ['log', 'info', 'warn', 'error']) {
      const write = console[level].bind(console);
      console[level] = (...args) => {
        consoleLines.push(args.join(' '));
        write(...args);
      };
    }
    (${before})();
  }`;
}

// Real key presses, clicks and wheel turns, through the X server to a
// browser window, as a user's: the browser's own keys only work if the page
// leaves them alone, and the wheel only scrolls the page if SDL never has it.
// A browser window on a private Xvfb with the page in it, and xdotool on
// that display; `focus` gives the window the keyboard.
async function inWindow(engine, t, body) {
  const xvfb = await web.startXvfb();
  t.after(() => xvfb.stop());
  const xdotool = (...args) =>
    execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: xvfb.display } }).toString();
  await withBrowser({ engine, display: xvfb.display }, async (browser) => {
    const { page } = await web.open(browser, web.fileUrl());
    await page.setViewport({ width: 900, height: 800 });
    const windows = xdotool('search', '--sync', '--onlyvisible', '--name', 'Corvala').trim().split('\n');
    const focus = () => xdotool('windowfocus', '--sync', windows.at(-1));
    focus();
    await body({ page, xdotool, focus, windowId: windows.at(-1) });
  });
}

async function keysAndMouse(engine, t) {
  await inWindow(engine, t, async ({ page, xdotool, focus, windowId }) => {
    await page.evaluate(() => {
      window.notReloaded = true;
      window.pressedOn = [];
      window.addEventListener('mousedown', (e) => pressedOn.push(e.target.id || e.target.tagName), true);
    });
    // The canvas's place on the screen, from where the pointer, moved into
    // the window, lands in the page.
    await page.evaluate(() => {
      window.addEventListener('mousemove', (e) => {
        window.viewportAt = [e.screenX - e.clientX, e.screenY - e.clientY];
      });
    });
    xdotool('mousemove', '--window', windowId, '300', '300');
    const [vx, vy] = await web.waitFor(page, () => window.viewportAt, 10000);
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.left, y: r.top, size: r.width, ratio: window.devicePixelRatio };
    });
    const at = (fx, fy) =>
      [vx + box.x + fx * box.size, vy + box.y + fy * box.size].map((v) => String(Math.round(v * box.ratio)));

    const pile = new Pile();
    const before = await framesShown(page, 1, 0, pile);
    xdotool('type', '--delay', '20', 'q x 1');
    xdotool('key', '--delay', '20', 'Escape', 'Return', 'space', 'Up', 'Left', 'Tab');
    for (const [fx, fy] of [[0.02, 0.02], [0.5, 0.5], [0.98, 0.04]]) {
      xdotool('mousemove', ...at(fx, fy), 'click', '1');
    }
    await web.waitFor(page, () => pressedOn.length >= 3, 10000, 'three clicks in the page');
    assert.deepEqual(await page.evaluate(() => pressedOn), ['canvas', 'canvas', 'canvas'], 'clicks missed the canvas');

    // With the page taller than the window, the wheel turned down over the
    // picture scrolls the page down; turned back up, to the top again.
    await page.evaluate(() => {
      const below = document.createElement('div');
      below.style.height = '3000px';
      document.body.append(below);
      window.scrollTo(0, 0);
    });
    xdotool('mousemove', ...at(0.5, 0.3));
    xdotool('click', '--repeat', '3', '--delay', '50', '5');
    await web.waitFor(page, () => window.scrollY > 0, 10000, 'the wheel over the picture scrolling the page');
    xdotool('click', '--repeat', '6', '--delay', '50', '4');
    await web.waitFor(page, () => window.scrollY === 0, 10000, 'the wheel turned up scrolling back to the top');
    // Page Down, a key the browser keeps, scrolls it too.
    // On a loaded machine WebKitGTK's window now and then misses a key sent
    // through the X server, so the picture is clicked first and the key sent
    // again; a page that took the keys would miss every one.
    for (let press = 1; ; ++press) {
      xdotool('click', '1', 'key', 'Next');
      const scrolled = await web.waitFor(page, () => window.scrollY > 0, 5000).catch(() => false);
      if (scrolled) break;
      assert.ok(press < 3, `Page Down pressed ${press} times did not scroll the page`);
    }
    // Back at the top once the browser's smooth scrolling has ended.
    await sleep(1000);
    await page.evaluate(() => window.scrollTo({ top: 0, behavior: 'instant' }));
    await web.waitFor(page, () => window.scrollY === 0, 10000, 'the page scrolled back to the top');

    // Still the same pile, going on, and the same page.
    const after = await framesShown(page, 2, 1000, pile);
    assert.ok(after[0] > before[0] && after[1] > after[0], `frames ${before}, then ${after}`);
    assert.equal(await page.evaluate(() => window.notReloaded), true, 'the page was reloaded');

    focus();
    xdotool('key', 'F5');
    await web.waitFor(
      page,
      () => window.notReloaded === undefined && !!(window.Module && Module.calledRun),
      60000,
      'F5 reloading the page',
    );
  });
}

function pageTests(engine) {
  const webkit = engine === 'webkit';

  test(`${engine}: from file:// and from a server on 127.0.0.1 the page shows the frames, advancing`, TIMEOUT, async (t) => {
    const server = await web.serve();
    t.after(() => server.close());
    await withBrowser({ engine }, async (browser) => {
      for (const url of [web.fileUrl(), server.url]) {
        await t.test(url.split(':')[0], async () => {
          const { page, console: log } = await web.open(browser, url);
          assert.equal(await page.title(), 'Corvala');
          assert.equal(await page.$('#error'), null, `error line shown: ${log.join('\n')}`);
          const box = await page.$eval('#canvas', (c) => {
            const r = c.getBoundingClientRect();
            return { width: r.width, height: r.height, left: r.left, right: innerWidth - r.right };
          });
          assert.ok(Math.abs(box.left - box.right) <= 1, `not centred: ${JSON.stringify(box)}`);
          const [first, second] = await framesShown(page, 2, 1500);
          assert.ok(second > first, `frame ${first}, then frame ${second}`);
          await page.close();
        });
      }
    });
  });

  // The ratio a browser starts with: a screen's scale, or a page zoom.
  // WebKitGTK takes its ratio from GDK_SCALE, whole numbers only.
  const RATIOS = [
    { ratio: 1 },
    { ratio: 1.25, skip: webkit && 'WebKitGTK scales by whole numbers only (GDK_SCALE)' },
    { ratio: 2 },
  ];
  test(`${engine}: at every ratio the whole picture shows, five colours only, each cell one block`, TIMEOUT, async (t) => {
    for (const { ratio, skip } of RATIOS) {
      await t.test(`ratio ${ratio}`, { skip }, async () => {
        await withBrowser({ engine, deviceScaleFactor: ratio }, async (browser) => {
          const { page } = await web.open(browser, web.fileUrl());
          await page.setViewport({ width: 900, height: 800, deviceScaleFactor: ratio });
          assert.equal(await page.evaluate(() => window.devicePixelRatio), ratio);
          await sleep(500);
          await assertCrisp(page, `at ratio ${ratio}`);
        });
      });
    }
  });

  // A page zoom changes the ratio and the viewport's size in CSS pixels
  // together, as zooming a 900 x 800 window to 125 % and back does.
  const ZOOMS = [
    { from: [900, 800, 1], to: [720, 640, 1.25] },
    { from: [720, 640, 1.25], to: [900, 800, 1] },
  ];
  test(`${engine}: zoomed in or out, the picture is fitted again, crisp`, TIMEOUT, async (t) => {
    if (webkit) {
      // Its driver cannot zoom, nor change the ratio once started: a user's
      // Ctrl++ through the X server zooms the page to 120 %.
      const todo = "WebKitGTK's page zoom leaves devicePixelRatio at 1: the page cannot tell, 600 cells on 720 device pixels";
      await t.test('Ctrl++ to 120 %', { todo }, (tt) =>
        inWindow(engine, tt, async ({ page, xdotool }) => {
          const before = await page.evaluate(() => window.innerWidth);
          xdotool('key', 'ctrl+plus');
          await web.waitFor(page, () => window.innerWidth < 850, 10000, 'Ctrl++ zooming the page');
          await sleep(500);
          await assertCrisp(page, `zoomed from a viewport ${before} CSS px wide to 120 %`);
        }));
      return;
    }
    for (const { from, to } of ZOOMS) {
      await t.test(`ratio ${from[2]} to ${to[2]}`, async () => {
        await withBrowser({ engine, deviceScaleFactor: from[2] }, async (browser) => {
          const { page } = await web.open(browser, web.fileUrl());
          const [width, height, deviceScaleFactor] = from;
          await page.setViewport({ width, height, deviceScaleFactor });
          await sleep(500);
          await assertCrisp(page, `before zooming, at ratio ${from[2]}`);
          await page.setViewport({ width: to[0], height: to[1], deviceScaleFactor: to[2] });
          await sleep(500);
          const where = `zoomed from ratio ${from[2]} to ${to[2]}`;
          const zoomed = await deviceBox(page);
          await assertCrisp(page, where);
          // The same as a page opened at this size and ratio.
          await page.goto(web.fileUrl(), { waitUntil: 'load' });
          await web.waitFor(page, () => !!(window.Module && Module.calledRun));
          assert.deepEqual(zoomed, await deviceBox(page), `${where}: not fitted as a page opened so is`);
        });
      });
    }
  });

  test(`${engine}: with WebGL off the page shows the frames`, TIMEOUT, async () => {
    await withBrowser({ engine, webgl: false }, async (browser) => {
      const { page, console: log } = await web.open(browser, web.fileUrl());
      assert.equal(await page.$('#error'), null, `error line shown: ${log.join('\n')}`);
      const [first, second] = await framesShown(page, 2, 1500);
      assert.ok(second > first, `frame ${first}, then frame ${second}`);
    });
  });

  test(`${engine}: what fails shows its line in place of the picture`, TIMEOUT, async (t) => {
    await withBrowser({ engine }, async (browser) => {
      for (const failure of FAILURES) {
        await t.test(failure.name, async () => {
          const server = await web.serve({ before: recordConsoleThen(failure.before) });
          try {
            const page = await browser.newPage();
            await page.goto(server.url, { waitUntil: 'load' });
            await web.waitFor(page, () => document.getElementById('error') !== null);
            assert.equal(await page.$eval('#error', (p) => p.textContent), failure.line);
            assert.equal(await page.$('#canvas'), null);
            // The program's own line goes to the console too, as to
            // standard output.
            if (failure.line.startsWith('Error in ')) {
              const log = await page.evaluate(() => consoleLines);
              assert.ok(log.includes(failure.line), `console: ${log.join('\n')}`);
            }
            // Whether the program started, and the status it ended with
            // (which nothing in a browser reads): CSDL's fatal path exits
            // with 1.
            const ended = await page.evaluate(() => [Module.calledRun === true, EXITSTATUS ?? null]);
            assert.deepEqual(ended, failure.ended);
            await page.close();
          } finally {
            await server.close();
          }
        });
      }
    });
  });

  test(`${engine}: keys, clicks and the wheel change nothing, the wheel scrolls the page, F5 reloads it`, TIMEOUT, (t) =>
    keysAndMouse(engine, t));
}

module.exports = { pageTests, framesShown, withBrowser, MAX_FRAMES, TIMEOUT };
