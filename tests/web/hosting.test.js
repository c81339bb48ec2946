// The page served with a strict Content-Security-Policy: the separate files
// of build/web/hosted run under "default-src 'self'; script-src 'self'
// 'wasm-unsafe-eval'" with nothing refused, and show the frames; the single
// file, whose scripts are inline, shows instead its static line saying what
// it needs, and runs under the policy that line names.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const web = require('./browser');
const { waitForPictures, frameShown } = require('./pictures');

const TIMEOUT = { timeout: 300000 };
const STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

// Serves `dir`'s files on 127.0.0.1, each with the policy `csp`.
async function serveWithPolicy(dir, csp) {
  const server = http.createServer((req, res) => {
    const name = path.basename(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const file = path.join(dir, name);
    if (!TYPES[path.extname(name)] || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)], 'Content-Security-Policy': csp });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      // Without this the browser's idle connections keep the server open.
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}

// Opens `url`, noting every directive the page's policy refused.
async function openNoting(browser, url) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.refused = [];
    document.addEventListener('securitypolicyviolation', (e) => window.refused.push(e.violatedDirective));
  });
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

async function checkRuns(page) {
  await waitForPictures(page, 2);
  const { frame } = await frameShown(page);
  assert.notEqual(frame, null, 'no frame of the pile');
  assert.deepEqual(await page.evaluate(() => window.refused), [], 'refused by the policy');
  assert.equal(await page.$('#needs'), null);
}

const CASES = [
  {
    name: 'the separate files under the strict policy run',
    dir: path.join(path.dirname(web.PAGE), 'hosted'),
    csp: STRICT,
    check: checkRuns,
  },
  {
    name: 'the single file under the strict policy says what it needs',
    dir: path.dirname(web.PAGE),
    csp: STRICT,
    check: async (page) => {
      const line = await page.$eval('#needs', (p) => (p.checkVisibility() ? p.textContent : ''));
      assert.match(line, /needs its scripts and WebAssembly/);
      assert.match(line, /script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'; connect-src data:/);
      assert.equal(await page.$eval('#canvas', (c) => c.checkVisibility()), false, 'an empty canvas shown');
    },
  },
  {
    name: 'the single file under the policy its line names runs',
    dir: path.dirname(web.PAGE),
    csp: "default-src 'self'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'unsafe-inline'; connect-src data:",
    check: checkRuns,
  },
];

test('served with a Content-Security-Policy', TIMEOUT, async (t) => {
  const browser = await web.launch();
  t.after(() => browser.close());
  for (const { name, dir, csp, check } of CASES) {
    await t.test(name, async () => {
      const server = await serveWithPolicy(dir, csp);
      try {
        const page = await openNoting(browser, server.url + 'corvala.html');
        await check(page);
        await page.close();
      } finally {
        await server.close();
      }
    });
  }
});
