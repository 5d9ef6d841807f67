// Classic script-injection vectors, used as the texts people type into the tracker. Every
// vector that ever runs sets window.__pwned, so a page that stays clean shows it never ran.
// Each stays within 80 characters (the shortest limit, a category's name) and is distinct
// whatever the case, since category names on one board must be.

export const MARKER = '__pwned';

export const XSS_CORPUS = Object.freeze([
  // Script elements, plain and inside other parsers' contexts.
  '<script>window.__pwned=1</script>',
  '</textarea></title><script>window.__pwned=2</script>',
  // Event handlers on elements that fire without a person's help.
  '<img src=x onerror="window.__pwned=3">',
  '<details open ontoggle=window.__pwned=4>',
  '<body onload=window.__pwned=5>',
  // Links and frames that run script when followed or loaded.
  '<a href="javascript:window.__pwned=6">open</a>',
  'javascript:window.__pwned=7//',
  '<iframe srcdoc="<script>parent.__pwned=8</script>">',
  // SVG and MathML, whose parsers differ from HTML's.
  '<svg onload=window.__pwned=9><animate onbegin=window.__pwned=9>',
  '<svg><script>window.__pwned=10</script></svg>',
  '<math><mtext><table><mglyph><style><img src=x onerror=window.__pwned=11>',
  // Breaking out of a quoted or unquoted attribute value.
  '"><img src=x onerror=window.__pwned=12>',
  "' autofocus onfocus='window.__pwned=13' x='",
  ' onmouseover=window.__pwned=14 x=',
  // Template syntax of common libraries and the page's own literals.
  '${window.__pwned=15}{{constructor.constructor("window.__pwned=15")()}}',
  // Style injection: a sheet of its own and a breakout of a style value.
  '<style>@import "javascript:window.__pwned=16";</style>',
  'red;background:url(javascript:window.__pwned=17)',
]);

// The corpus at position `at`, wrapping; a field shown beside others takes its own vector.
export const vector = (at) => XSS_CORPUS[at % XSS_CORPUS.length];
