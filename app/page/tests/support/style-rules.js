// Reads style sheets the way the look's rules need: which custom properties a sheet defines,
// which it uses, and which declarations hold a colour written out instead of a token.

const NAMED_COLOURS = new Set((
  "aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown " +
  "burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan " +
  "darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid " +
  "darkred darksalmon darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet " +
  "deeppink deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro " +
  "ghostwhite gold goldenrod gray green greenyellow grey honeydew hotpink indianred indigo ivory khaki " +
  "lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow " +
  "lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategray " +
  "lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine " +
  "mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen " +
  "mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin navajowhite navy oldlace " +
  "olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred " +
  "papayawhip peachpuff peru pink plum powderblue purple rebeccapurple red rosybrown royalblue " +
  "saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue slategray slategrey " +
  "snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow " +
  "yellowgreen"
).split(" "));

const COLOUR_FUNCTION = /(?<![-\w])(rgba?|hsla?|hwb|lab|lch|oklab|oklch|color)\(/i;
const HEX = /#[0-9a-f]{3,8}\b/i;

export function stripComments(css) {
  return String(css).replace(/\/\*[^]*?\*\//g, " ");
}

// Every declaration ("property: value") of a sheet, at whatever depth of nesting, with the
// selectors and at-rules around it (its context, outermost first, joined by " > ").
export function declarations(css) {
  const out = [];
  const stack = [];
  let buffer = "";
  let quote = "";
  const flush = () => {
    const colon = buffer.indexOf(":");
    if (colon > 0 && buffer.trim()) {
      out.push({
        property: buffer.slice(0, colon).trim(),
        value: buffer.slice(colon + 1).trim(),
        context: stack.join(" > "),
      });
    }
    buffer = "";
  };
  for (const ch of stripComments(css)) {
    if (quote) {
      buffer += ch;
      if (ch === quote) quote = "";
      continue;
    }
    if (ch === '"' || ch === "'") {
      quote = ch;
      buffer += ch;
    } else if (ch === "{") {
      stack.push(buffer.trim().replace(/\s+/g, " "));
      buffer = "";
    } else if (ch === ";") {
      flush();
    } else if (ch === "}") {
      flush();
      stack.pop();
    } else {
      buffer += ch;
    }
  }
  return out;
}

export function definedProperties(css) {
  return new Set(declarations(css).map((d) => d.property).filter((p) => p.startsWith("--")));
}

// Custom properties read through var(), with whether the use carries a fallback.
export function usedProperties(css) {
  const uses = [];
  for (const { value } of declarations(css)) {
    for (const match of value.matchAll(/var\(\s*(--[\w-]+)\s*(,)?/g)) {
      uses.push({ name: match[1], fallback: Boolean(match[2]) });
    }
  }
  return uses;
}

// The colour written out in a declaration's value, or "" when it has none.
export function colourLiteral(value) {
  const plain = String(value)
    .replace(/url\([^)]*\)/gi, " ")
    .replace(/"[^"]*"|'[^']*'/g, " ")
    .replace(/var\(\s*--[\w-]+/g, "var(");
  const hex = plain.match(HEX);
  if (hex) return hex[0];
  const fn = plain.match(COLOUR_FUNCTION);
  if (fn) return `${fn[1]}()`;
  for (const match of plain.matchAll(/(?<![-\w#.])([a-z]+)(?![-\w(])/gi)) {
    if (NAMED_COLOURS.has(match[1].toLowerCase())) return match[1];
  }
  return "";
}

export function colourLiterals(css) {
  return declarations(css)
    .map(({ property, value }) => ({ property, value, colour: colourLiteral(value) }))
    .filter((row) => row.colour);
}

// A font size that is neither a token nor worked out from one.
export function fixedFontSizes(css) {
  return declarations(css)
    .filter(({ property }) => property === "font-size")
    .filter(({ value }) => !/var\(--/.test(value) && !/^(inherit|initial|unset|revert|100%|1em)$/.test(value))
    .map(({ value }) => value);
}
