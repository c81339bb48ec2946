// What the page tests share: the installed browsers, one per engine, each
// driven as its ecosystem does (Chromium and Firefox through puppeteer-core,
// which never downloads a browser of its own; WebKitGTK's MiniBrowser through
// its WebDriver, in a private Xvfb, by selenium-webdriver); a small web
// server on 127.0.0.1; and pictures of the page's canvas read back as the
// cells they show. Every engine's page answers the same calls (goto,
// evaluate, $, $eval, title, screenshot, setViewport, close), puppeteer's.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const { spawn } = require('node:child_process');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');
const { Builder } = require('selenium-webdriver');
const { PNG } = require('pngjs');
const { SIDE, paletteIndex } = require('./pile');

// The page under test: CORVALA_PAGE, or what `make web` builds.
const PAGE = path.resolve(
  process.env.CORVALA_PAGE || path.join(__dirname, '..', '..', 'build', 'web', 'corvala.html'),
);

const ENGINES = ['chromium', 'firefox', 'webkit'];

// An installed program: the variable's value, else the first of `names` on
// PATH, else the first of `paths` that exists.
function program(variable, names, paths = []) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  const found = paths.find((file) => fs.existsSync(file));
  if (found) return found;
  throw new Error(`no ${names[0]} on PATH (or set ${variable})`);
}

// A fresh profile each time, and none of the browser's own traffic: this
// machine has no network, and a test must not depend on one. WebGL runs on
// SwiftShader, the CPU, as there is no GPU here; `webgl: false` turns it off.
// Headless unless `display` names an X display to open its window on.
async function launchChromium({ webgl, deviceScaleFactor, display }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'corvala-chromium-'));
  const args = [
    `--user-data-dir=${profile}`,
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    ...(webgl ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-webgl']),
    `--force-device-scale-factor=${deviceScaleFactor}`,
  ];
  // Chromium refuses to start as root with its sandbox.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: program('CHROMIUM', ['chromium', 'chromium-browser']),
    headless: !display,
    args,
    env: display ? { ...process.env, DISPLAY: display } : process.env,
    defaultViewport: { width: 900, height: 800, deviceScaleFactor },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Firefox over WebDriver BiDi, in a profile puppeteer makes and removes.
// Headless Firefox has no WebGL here, so the page takes SDL's software path;
// in a window on Xvfb WebGL runs on Mesa's llvmpipe.
async function launchFirefox({ webgl, deviceScaleFactor, display }) {
  return puppeteer.launch({
    browser: 'firefox',
    executablePath: program('FIREFOX', ['firefox-esr', 'firefox']),
    headless: !display,
    env: display ? { ...process.env, DISPLAY: display } : process.env,
    extraPrefsFirefox: webgl ? {} : { 'webgl.disabled': true },
    defaultViewport: { width: 900, height: 800, deviceScaleFactor },
  });
}

// A port nothing listens on yet, for a server this process starts.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, child, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => resolve(socket.end() && true));
      socket.once('error', () => resolve(false));
    });
    if (open) return;
    if (Date.now() > until) throw new Error(`WebKitWebDriver not listening on ${port}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The page of a WebDriver session's one window, with puppeteer's calls.
class WebDriverPage {
  constructor(driver) {
    this.driver = driver;
  }

  goto(url) {
    return this.driver.get(url);
  }

  // `fn` runs in the page, as puppeteer's evaluate runs it; a promise it
  // returns is awaited by the driver.
  evaluate(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }

  $eval(selector, fn, ...args) {
    return this.driver.executeScript(
      `const e = document.querySelector(arguments[0]);
       if (!e) throw new Error('no element matches ' + arguments[0]);
       return (${fn}).apply(null, [e, ...Array.from(arguments).slice(1)]);`,
      selector,
      ...args,
    );
  }

  async $(selector) {
    return (await this.evaluate((s) => document.querySelector(s) !== null, selector)) ? {} : null;
  }

  title() {
    return this.driver.getTitle();
  }

  async screenshot() {
    return Buffer.from(await this.driver.takeScreenshot(), 'base64');
  }

  // The window sized so that its viewport is `width` x `height` CSS pixels.
  // The ratio is the window's GDK_SCALE, fixed at launch.
  async setViewport({ width, height, deviceScaleFactor }) {
    const ratio = await this.evaluate(() => window.devicePixelRatio);
    if (deviceScaleFactor !== undefined && deviceScaleFactor !== ratio) {
      throw new Error(`WebKitGTK's ratio is ${ratio}, set at launch (GDK_SCALE)`);
    }
    const [outerW, outerH, innerW, innerH] = await this.evaluate(() => [
      window.outerWidth, window.outerHeight, window.innerWidth, window.innerHeight,
    ]);
    await this.driver.manage().window().setRect({ width: width + outerW - innerW, height: height + outerH - innerH });
  }

  close() {
    return this.driver.get('about:blank');
  }
}

// WebKitGTK's MiniBrowser, in a window on `display` or on an Xvfb of its
// own; GDK_SCALE gives the ratio, a whole number. One page at a time.
async function launchWebKit({ webgl, deviceScaleFactor, display }) {
  if (!Number.isInteger(deviceScaleFactor)) {
    throw new Error(`WebKitGTK takes whole ratios only (GDK_SCALE), not ${deviceScaleFactor}`);
  }
  const xvfb = display ? null : await startXvfb();
  const port = await freePort();
  const server = spawn(program('WEBKIT_WEBDRIVER', ['WebKitWebDriver']), [`--port=${port}`], {
    env: { ...process.env, DISPLAY: display || xvfb.display, GDK_SCALE: String(deviceScaleFactor) },
    stdio: 'ignore',
  });
  const stop = () => {
    server.kill();
    if (xvfb) xvfb.stop();
  };
  try {
    await waitForPort(port, server, 30000);
    const options = {
      binary: program('MINIBROWSER', ['MiniBrowser'], [
        '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
        '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
      ]),
      // The driver starts a binary it is given with these alone.
      args: ['--automation', ...(webgl ? [] : ['--enable-webgl=false'])],
    };
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': options })
      .build();
    let page = null;
    return {
      engine: 'webkit',
      newPage: async () => {
        page = page || new WebDriverPage(driver);
        return page;
      },
      close: async () => {
        try {
          await driver.quit();
        } finally {
          stop();
        }
      },
    };
  } catch (error) {
    stop();
    throw error;
  }
}

// A browser of `engine` (one of ENGINES), Chromium by default.
async function launch({ engine = 'chromium', webgl = true, deviceScaleFactor = 1, display } = {}) {
  const start = { chromium: launchChromium, firefox: launchFirefox, webkit: launchWebKit }[engine];
  if (!start) throw new Error(`no engine '${engine}': one of ${ENGINES.join(', ')}`);
  const browser = await start({ webgl, deviceScaleFactor, display });
  browser.engine = engine;
  return browser;
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the page's folder on 127.0.0.1, on a port the system picks. With
// `before`, a function, the page runs it first thing, before its own
// scripts, in every engine alike.
async function serve({ before } = {}) {
  const dir = path.dirname(PAGE);
  const server = http.createServer((req, res) => {
    const name = path.basename(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = path.join(dir, name);
    const type = TYPES[path.extname(name)];
    if (!type || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': type });
    if (before && name.endsWith('.html')) {
      const html = fs.readFileSync(file, 'utf8');
      res.end(html.replace(/<head>/i, (head) => `${head}<script>(${before})();</script>`));
    } else {
      fs.createReadStream(file).pipe(res);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/${path.basename(PAGE)}`,
    // Without waiting for the browser to let go of its idle connections.
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
}

// A private X server for a real browser window, on a display it picks.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    xvfb.stdio[3].on('data', (data) => {
      out += data;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    xvfb.once('error', reject);
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  return { display, stop: () => xvfb.kill() };
}

function fileUrl() {
  return pathToFileURL(PAGE).href;
}

// Opens the page and waits until the program has started drawing: SDL has
// made its renderer's context on the canvas, or the error line is there.
async function open(browser, url) {
  const page = await browser.newPage();
  // The console where the driver reports it (WebKit's refuses to).
  const console = [];
  if (page.on) {
    page.on('console', (message) => console.push(message.text()));
    page.on('pageerror', (error) => console.push(`page error: ${error.message}`));
  }
  await page.goto(url, { waitUntil: 'load' });
  await waitFor(page, () => !!(document.getElementById('error') || (window.Module && Module.calledRun)));
  return { page, console };
}

// Polls `fn` in the page until it returns something true, through reloads
// (when the page's context is gone for a moment), for up to `timeoutMs`;
// else fails with `what` did not happen.
async function waitFor(page, fn, timeoutMs = 60000, what = String(fn)) {
  const until = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const value = await page.evaluate(fn);
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > until) {
      throw new Error(`not so within ${timeoutMs / 1000} s: ${what}${last ? ` (${last.message})` : ''}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The canvas as the browser shows it: a screenshot of the viewport, cut to
// the canvas's box in device pixels (a screenshot's own clip is whole CSS
// pixels, where the page may put the canvas on a half one). A CSS pixel is
// devicePixelRatio device pixels, except where the screenshot says
// otherwise: WebKitGTK's page zoom leaves the ratio at 1.
async function canvasPicture(page) {
  const [box, viewportWidth, ratio] = await page.$eval('#canvas', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return [[r.x, r.y, r.width, r.height], window.innerWidth, window.devicePixelRatio];
  });
  const shot = PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png' })));
  const scale = Math.abs(shot.width - viewportWidth * ratio) > 1 ? shot.width / viewportWidth : ratio;
  const [x0, y0, width, height] = box.map((v) => Math.round(v * scale));
  const png = new PNG({ width, height });
  PNG.bitblt(shot, png, x0, y0, width, height, 0, 0);
  return png; // width, height, data (RGBA)
}

// The cells a picture of the canvas shows, as palette indices (-1 for any
// other colour), reading the device pixel at each cell's centre.
function cells(png) {
  const out = new Int8Array(SIDE * SIDE);
  const scale = png.width / SIDE;
  for (let y = 0; y < SIDE; ++y) {
    for (let x = 0; x < SIDE; ++x) {
      const at = 4 * (Math.floor((y + 0.5) * scale) * png.width + Math.floor((x + 0.5) * scale));
      out[x + y * SIDE] = paletteIndex(png.data[at], png.data[at + 1], png.data[at + 2]);
    }
  }
  return out;
}

// What makes a picture of the canvas less than crisp: device pixels in none
// of the five colours, and device pixels that show a colour none of the
// cells they cover has (read at its centre, as `cells` does), as blending
// neighbours or uneven blocks do. A cell's block is whole device pixels where
// the scale allows; elsewhere a device pixel on a cell's edge may take either
// side's colour, as nearest-neighbour scaling does. At most `keep` of each.
function blur(png, keep = 5) {
  const shown = cells(png);
  const scaleX = SIDE / png.width;
  const scaleY = SIDE / png.height;
  const covered = (p, scale) => [Math.floor(p * scale), Math.min(SIDE - 1, Math.ceil((p + 1) * scale) - 1)];
  const found = { offPalette: [], offCell: [], offPaletteCount: 0, offCellCount: 0 };
  for (let py = 0; py < png.height; ++py) {
    const [y0, y1] = covered(py, scaleY);
    for (let px = 0; px < png.width; ++px) {
      const at = 4 * (py * png.width + px);
      const colour = paletteIndex(png.data[at], png.data[at + 1], png.data[at + 2]);
      if (colour < 0) {
        if (found.offPaletteCount++ < keep) found.offPalette.push(`(${px}, ${py})`);
        continue;
      }
      const [x0, x1] = covered(px, scaleX);
      let match = false;
      for (let y = y0; y <= y1 && !match; ++y) {
        for (let x = x0; x <= x1 && !match; ++x) match = shown[x + y * SIDE] === colour;
      }
      if (!match && found.offCellCount++ < keep) found.offCell.push(`(${px}, ${py})`);
    }
  }
  return found;
}

module.exports = { PAGE, ENGINES, launch, serve, startXvfb, fileUrl, open, waitFor, canvasPicture, cells, blur };
