// The page's cases and its pacing in webkit; see page-tests.js and pacing-tests.js.
'use strict';

require('./page-tests').pageTests('webkit');
require('./pacing-tests').pacingTests('webkit');
