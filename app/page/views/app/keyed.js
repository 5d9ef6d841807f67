// A region's markup seen as a fixed frame with keyed parts in it: every element whose opening
// tag carries data-region (a task's card or row, a category's head, the attention strip) is a
// part, and everything between the parts is the frame. When a redraw leaves the frame and the
// order of the keys alone, only the parts whose markup changed need writing, so a poll that
// brings one task's new title rewrites that task's card instead of a 2,000-task page.
// Pure: text in, text out; the controller does the writing.

const KEY_ATTRIBUTE = ' data-region="';
const VOID = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"]);
const TAG_NAME = /<([a-zA-Z][a-zA-Z0-9-]*)/y;
const tagPatterns = new Map();
const ENTITIES = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#039;": "'" };

// A key as the document reads it back from the attribute: the views escape attribute values.
const attributeText = (raw) => raw.replace(/&(?:amp|lt|gt|quot|#039);/g, (entity) => ENTITIES[entity]);

// Openings and closings of one element name. Every "<" in the views' markup opens a tag, since
// data text and attribute values are escaped, so counting them finds the matching close.
function tagsOf(name) {
  let pattern = tagPatterns.get(name);
  if (!pattern) {
    pattern = new RegExp(`<(/?)${name}(?=[\\s/>])`, "gi");
    tagPatterns.set(name, pattern);
  }
  return pattern;
}

// Where the element opened at `open` ends (just past its closing tag), or -1 when it is not
// closed in this markup.
function elementEnd(markup, name, open) {
  const tagClose = markup.indexOf(">", open);
  if (tagClose < 0) return -1;
  if (VOID.has(name.toLowerCase())) return tagClose + 1;
  const tags = tagsOf(name);
  tags.lastIndex = tagClose + 1;
  let depth = 1;
  for (let found = tags.exec(markup); found; found = tags.exec(markup)) {
    if (found[1]) {
      depth -= 1;
      if (depth === 0) {
        const end = markup.indexOf(">", found.index);
        return end < 0 ? -1 : end + 1;
      }
    } else {
      depth += 1;
    }
  }
  return -1;
}

/**
 * Splits markup into its frame and its outermost keyed parts: `gaps` (one more than the parts:
 * the text before, between and after them), `keys` and `parts` (each part's whole element).
 * A keyed element inside another belongs to the outer one's part. Answers null when the markup
 * cannot be split safely (a key seen twice, an element left open), so the caller writes the
 * whole region instead.
 */
export function splitKeyed(markup) {
  const text = String(markup ?? "");
  const gaps = [];
  const keys = [];
  const parts = [];
  const seen = new Set();
  let from = 0;
  for (let at = text.indexOf(KEY_ATTRIBUTE); at >= 0; at = text.indexOf(KEY_ATTRIBUTE, from)) {
    const open = text.lastIndexOf("<", at);
    // The attribute must sit in an opening tag that starts after the last part.
    if (open < from || text.indexOf(">", open) < at) return null;
    TAG_NAME.lastIndex = open;
    const name = TAG_NAME.exec(text);
    if (!name) return null;
    const keyStart = at + KEY_ATTRIBUTE.length;
    const keyEnd = text.indexOf('"', keyStart);
    if (keyEnd < 0) return null;
    const key = attributeText(text.slice(keyStart, keyEnd));
    if (seen.has(key)) return null;
    seen.add(key);
    const end = elementEnd(text, name[1], open);
    if (end < 0) return null;
    gaps.push(text.slice(from, open));
    keys.push(key);
    parts.push(text.slice(open, end));
    from = end;
  }
  gaps.push(text.slice(from));
  return { gaps, keys, parts };
}

function sameList(a, b) {
  if (a.length !== b.length) return false;
  for (let at = 0; at < a.length; at += 1) if (a[at] !== b[at]) return false;
  return true;
}

/**
 * What a redraw from `drawn` to `next` (both from splitKeyed) must write: null when the frame
 * or the keys differ (the layout changed, so the whole region is written), else the indexes of
 * the parts whose markup changed (empty when nothing did).
 */
export function changedParts(drawn, next) {
  if (!drawn || !next) return null;
  if (drawn.keys.length === 0 || !sameList(drawn.keys, next.keys) || !sameList(drawn.gaps, next.gaps)) return null;
  const changed = [];
  for (let at = 0; at < next.parts.length; at += 1) {
    if (drawn.parts[at] !== next.parts[at]) changed.push(at);
  }
  return changed;
}
