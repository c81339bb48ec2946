// What the page tests share: the installed Chromium, headless, started
// through puppeteer-core (which never downloads a browser of its own); a
// small web server on 127.0.0.1; and pictures of the page's canvas read back
// as the cells they show.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');
const { SIDE, paletteIndex } = require('./pile');

// The page under test: CORVALA_PAGE, or what `make web` builds.
const PAGE = path.resolve(
  process.env.CORVALA_PAGE || path.join(__dirname, '..', '..', 'build', 'web', 'corvala.html'),
);

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('no chromium on PATH (or set CHROMIUM)');
}

// A fresh profile each time, and none of the browser's own traffic: this
// machine has no network, and a test must not depend on one. WebGL runs on
// SwiftShader, the CPU, as there is no GPU here; `webgl: false` turns it off.
// Headless unless `display` names an X display to open its window on.
async function launch({ webgl = true, deviceScaleFactor = 1, display } = {}) {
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
    executablePath: chromiumPath(),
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

// Serves the page's folder on 127.0.0.1, on a port the system picks.
async function serve() {
  const dir = path.dirname(PAGE);
  const server = http.createServer((req, res) => {
    const name = path.basename(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = path.join(dir, name);
    if (!name.endsWith('.html') || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/${path.basename(PAGE)}`,
    close: () => new Promise((resolve) => server.close(resolve)),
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
  const console = [];
  page.on('console', (message) => console.push(message.text()));
  page.on('pageerror', (error) => console.push(`page error: ${error.message}`));
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(
    () => document.getElementById('error') || (window.Module && Module.calledRun),
    { timeout: 60000 },
  );
  return { page, console };
}

// The canvas as the browser shows it: a screenshot of the page, cut to the
// canvas's box in device pixels (a screenshot's own clip is whole CSS pixels,
// where the page may put the canvas on a half one).
async function canvasPicture(page) {
  const box = await page.$eval('#canvas', (canvas) => {
    const r = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    return [r.x, r.y, r.width, r.height].map((v) => Math.round(v * ratio));
  });
  const shot = PNG.sync.read(Buffer.from(await page.screenshot({ type: 'png' })));
  const [x0, y0, width, height] = box;
  const png = new PNG({ width, height });
  PNG.bitblt(shot, png, x0, y0, width, height, 0, 0);
  return png; // width, height, data (RGBA)
}

// The cells a picture of the canvas shows, as palette indices (-1 for any
// other colour), reading one device pixel of each cell's block.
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

module.exports = { PAGE, launch, serve, startXvfb, fileUrl, open, canvasPicture, cells };
