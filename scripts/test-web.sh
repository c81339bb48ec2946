#!/usr/bin/env bash
# `make test-web`: builds the page (scripts/web.sh) and tests it in Debian's
# Chromium, headless and in a private Xvfb, driven by puppeteer-core from the
# npm registry (tests/web/package-lock.json pins it; it drives the installed
# browser and never downloads one) under node's own test runner.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh web-test
# Debian's nodejs comes without npm; other builds of node bring their own.
command -v npm >/dev/null 2>&1 || scripts/install-deps.sh npm
scripts/web.sh
(cd tests/web && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
# The tests take under a minute; each has node's own limit of 5 minutes.
cd tests/web && ../../scripts/time-limit.sh 600 node --test
