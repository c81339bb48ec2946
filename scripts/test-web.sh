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
# One test file per engine, the three at once: node 20 would run one at a
# time on two cores (node 18, Debian's, runs them all at once anyway). Each
# test has its own limit of 5 minutes.
concurrency=()
node --help | grep -q -- --test-concurrency && concurrency=(--test-concurrency=3)
cd tests/web && ../../scripts/time-limit.sh 900 node --test "${concurrency[@]}"
