#!/usr/bin/env bash
# `make test-web`: builds the page (scripts/web.sh) and tests it in Debian's
# Chromium, Firefox ESR and WebKitGTK, headless and in private Xvfb servers,
# driven by puppeteer-core (Chromium, and Firefox over WebDriver BiDi) and
# selenium-webdriver (WebKitWebDriver) from the npm registry
# (tests/web/package-lock.json pins them; they drive the installed browsers
# and never download one) under node's own test runner.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh web-test
# Debian's nodejs comes without npm; other builds of node bring their own.
command -v npm >/dev/null 2>&1 || scripts/install-deps.sh npm
scripts/web.sh
(cd tests/web && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
# One test file per engine: Chromium's and Firefox's, with the page's own
# cases, at once (node 20 would run one at a time on two cores; node 18,
# Debian's, runs them all at once anyway); then WebKitGTK's alone, as its
# driver loses the browser (a hang, it says) when it waits for a core
# behind two other browsers. Each test has its own limit of 5 minutes.
concurrency=()
node --help | grep -q -- --test-concurrency && concurrency=(--test-concurrency=3)
cd tests/web
others=()
for file in *.test.js; do [[ $file == webkit.test.js ]] || others+=("$file"); done
../../scripts/time-limit.sh 900 node --test "${concurrency[@]}" "${others[@]}"
../../scripts/time-limit.sh 600 node --test webkit.test.js
