// A small reader for the markup the views return: the opening tags with their attributes, and
// the text a person sees. The views escape every attribute value, so a quoted value never holds
// a raw quote or angle bracket and a plain pattern reads them reliably.
import assert from "node:assert/strict";

const TAG = /<([a-zA-Z][\w-]*)((?:\s+[^\s=>/]+(?:=(?:"[^"]*"|[^\s">]*))?)*)\s*\/?>/g;
const ATTR = /([^\s=>/]+)(?:=(?:"([^"]*)"|([^\s">]*)))?/g;

const ENTITIES = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#039;": "'" };
export const decode = (text) => String(text).replace(/&(amp|lt|gt|quot|#039);/g, (m) => ENTITIES[m]);

export function openTags(html) {
  const tags = [];
  for (const match of String(html).matchAll(TAG)) {
    const attrs = new Map();
    for (const attr of match[2].matchAll(ATTR)) attrs.set(attr[1], decode(attr[2] ?? attr[3] ?? ""));
    tags.push({ name: match[1].toLowerCase(), attrs, index: match.index, classes: (attrs.get("class") || "").split(/\s+/).filter(Boolean) });
  }
  return tags;
}

// Tags matching every condition: `tag`, `cls` (one class or a list), and `attrs` (name to value,
// or to true for "present").
export function find(html, { tag, cls, attrs = {} } = {}) {
  const wanted = cls === undefined ? [] : [].concat(cls);
  return openTags(html).filter((t) =>
    (!tag || t.name === tag)
    && wanted.every((c) => t.classes.includes(c))
    && Object.entries(attrs).every(([k, v]) => (v === true ? t.attrs.has(k) : v === false ? !t.attrs.has(k) : t.attrs.get(k) === v)));
}

export const has = (html, query) => find(html, query).length > 0;
export const count = (html, query) => find(html, query).length;

export function text(html) {
  // Tags part words; punctuation that follows a tag still sits against its word.
  return decode(String(html).replace(/<[^>]*>/g, " ")).replace(/\s+/g, " ").replace(/ ([:,.)])/g, "$1").trim();
}

export const NASTY = Object.freeze(['<img src=x onerror=alert(1)>', '"><svg onload=alert(1)>']);

// No data text became markup: no event-handler attribute, no injected image or drawing, and
// the nasty text shows as text.
export function assertInert(html, shown = NASTY) {
  for (const t of openTags(html)) {
    for (const name of t.attrs.keys()) assert.ok(!/^on/i.test(name), `an ${name} attribute on <${t.name}>`);
    assert.ok(!(t.name === "img" && t.attrs.get("src") === "x"), "an injected image");
  }
  assert.doesNotMatch(String(html), /<svg onload/i);
  const visible = `${text(html)} ${openTags(html).flatMap((t) => [...t.attrs.values()]).join(" ")}`;
  for (const value of shown) assert.ok(visible.includes(value), `"${value}" is shown as text`);
}
