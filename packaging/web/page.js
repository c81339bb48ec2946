// The page around Corvala: fits the picture to the screen, shows each frame
// the program hands it, holds the program's turns while the picture cannot
// be seen, and shows the lines that take the picture's place. The program's
// side of it is platform/platform_web.cpp.
(function () {
  'use strict';
  // The scripts run: the line saying that they must goes.
  document.getElementById('needs').remove();
  var canvas = document.getElementById('canvas');
  var caption = document.getElementById('caption');
  canvas.hidden = false;
  var SIDE = 600;
  // CSS pixels kept free on each side of the picture on a small screen.
  var MARGIN = 8;
  // How long a lost picture may take to come back before the page says to
  // reload.
  var LOST_MS = 5000;

  // The canvas's own pixels are the device pixels it covers, so the browser
  // never scales (and never blends) it: 600 x k, k the whole number nearest
  // the device pixel ratio, where that fits; otherwise as many as fit, the
  // cells then nearest-neighbour blocks of uneven size (the program scales
  // each picture to this size itself). Its corner lies on a device pixel's
  // edge that is also a CSS pixel's (centring may leave it halfway):
  // browsers differ in which of the two grids they snap a canvas to, and a
  // snap of one pixel would shift every cell.
  var side = SIDE;
  var fittedRatio = 0;
  var context = null;
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    fittedRatio = window.devicePixelRatio;
    // The fewest CSS pixels that make whole device pixels (4 at 1.25).
    var step = 1;
    while (step < 8 && Math.abs(step * ratio - Math.round(step * ratio)) > 1e-6) ++step;
    var root = document.documentElement;
    var style = getComputedStyle(caption);
    var below = caption.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
    var room = Math.min(root.clientWidth - 2 * MARGIN, root.clientHeight - below - 2 * MARGIN);
    side = Math.max(1, Math.min(SIDE * Math.max(1, Math.round(ratio)), Math.floor(room * ratio)));
    var css = side / ratio + 'px';
    canvas.style.width = css;
    canvas.style.height = css;
    canvas.style.left = canvas.style.top = '0';
    var box = canvas.getBoundingClientRect();
    var snap = function (at) { return Math.round(at / step) * step - at + 'px'; };
    canvas.style.left = snap(box.left);
    canvas.style.top = snap(box.top);
    // A new size clears the canvas (the next picture fills it) and resets
    // its context. SDL sets 600 x 600 when it makes its window.
    if (canvas.width !== side) {
      canvas.width = canvas.height = side;
      context = null;
    }
  }

  // A new ratio (zooming, or the window moved to another screen) need not
  // come with a resize: a query for the present one says when it ends. Not
  // every browser says so in every case (Chromium's emulation of another
  // screen does not), so each picture also looks at the ratio.
  var ratioQuery = null;
  function watchRatio() {
    if (ratioQuery) ratioQuery.removeEventListener('change', onNewRatio);
    ratioQuery = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    ratioQuery.addEventListener('change', onNewRatio);
  }
  function onNewRatio() {
    watchRatio();
    fit();
  }

  // The program, once a frame, before it makes the picture: the size to
  // make it, side x side.
  function pictureSide() {
    if (window.devicePixelRatio !== fittedRatio || canvas.width !== side) fit();
    return side;
  }

  // The program, once a frame: the picture, RGBA bytes at `at` in its
  // memory `buffer` (a new one once the memory has grown).
  var picture = null;
  function showPicture(buffer, at, width, height) {
    if (!picture || picture.data.buffer !== buffer || picture.data.byteOffset !== at ||
        picture.width !== width || picture.height !== height) {
      picture = new ImageData(new Uint8ClampedArray(buffer, at, width * height * 4), width, height);
    }
    if (!context) context = canvas.getContext('2d', { alpha: false });
    context.putImageData(picture, 0, 0);
  }

  // A browser may drop a canvas's pixels (a lost GPU, memory pressure) and
  // give them back later, cleared: till then the program takes no turns,
  // as in a tab no one sees, and it goes on from the frame it had reached.
  var lost = false;
  var lostTimer = 0;
  var captionText = caption.textContent;
  canvas.addEventListener('contextlost', function () {
    lost = true;
    caption.textContent = 'The browser has taken the picture away for a moment; ' +
      'the pile waits where it was.';
    lostTimer = setTimeout(function () {
      caption.textContent = 'The browser has not given the picture back: reload the page to go on.';
    }, LOST_MS);
  });
  canvas.addEventListener('contextrestored', function () {
    lost = false;
    clearTimeout(lostTimer);
    caption.textContent = captionText;
    resumeTurns();
  });

  function shows() {
    return !document.hidden && !lost;
  }
  function resumeTurns() {
    if (shows() && window.Module && Module.calledRun) Module._ResumeTurns();
  }
  document.addEventListener('visibilitychange', resumeTurns);

  // The program ignores the wheel and touch, but SDL would take them from
  // the browser over the picture: the page would no longer scroll or zoom
  // there. They never reach it.
  ['wheel', 'touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
    window.addEventListener(type, function (event) {
      if (event.target === canvas) event.stopPropagation();
    }, { capture: true, passive: true });
  });

  // The line takes the picture's place (the program's own error line, or the
  // page's when the program cannot start at all).
  function showLine(text) {
    var line = document.createElement('p');
    line.id = 'error';
    line.textContent = text;
    (document.getElementById('canvas') || document.getElementById('error')).replaceWith(line);
  }

  // The program is built for WebAssembly's 128-bit vectors (SIMD128): this
  // module of one such instruction is valid where the browser has them.
  var SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123,
    3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);
  function hasSimd() {
    try {
      return WebAssembly.validate(SIMD_PROBE);
    } catch (e) {
      return false;
    }
  }

  window.Module = {
    canvas: canvas,
    showLine: showLine,
    pictureSide: pictureSide,
    showPicture: showPicture,
    shows: shows,
    onAbort: function (what) {
      if (!document.getElementById('error')) showLine('Corvala could not start: ' + what);
    },
    preRun: [function () {
      // Keys go to the canvas, which never has the focus: the browser keeps
      // all of them (reload, close, zoom, find).
      ENV.SDL_EMSCRIPTEN_KEYBOARD_ELEMENT = '#canvas';
      // The page shows the pictures itself; SDL's renderer draws none, so
      // its software one, which needs nothing of the browser, is enough.
      ENV.SDL_RENDER_DRIVER = 'software';
      ENV.SDL_FRAMEBUFFER_ACCELERATION = '0';
    }],
  };

  fit();
  watchRatio();
  window.addEventListener('resize', fit);

  // Where the program cannot load, the page says why and does not try.
  if (!hasSimd()) {
    showLine('This browser cannot run Corvala: it lacks WebAssembly SIMD, which ' +
      'Chrome and Edge 91, Firefox 89, Safari 16.4 and later versions have.');
    Module.instantiateWasm = function () {
      return {};
    };
  }
})();
