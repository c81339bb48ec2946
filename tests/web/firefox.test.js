// The page's cases and its pacing in firefox; see page-tests.js and pacing-tests.js.
'use strict';

require('./page-tests').pageTests('firefox');
require('./pacing-tests').pacingTests('firefox');
