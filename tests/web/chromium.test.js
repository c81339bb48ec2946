// The page's cases and its pacing in chromium; see page-tests.js and pacing-tests.js.
'use strict';

require('./page-tests').pageTests('chromium');
require('./pacing-tests').pacingTests('chromium');
