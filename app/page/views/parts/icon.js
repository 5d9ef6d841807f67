// Line icons and task icons. Line icons are outline drawings on a 24-unit square stroked in
// the current text colour; task icons are either one of those or an uploaded image, which is
// only ever shown through an image element so that a script inside an SVG upload cannot run.

import { escapeHtml } from "../../core.js";

const n = (value) => String(Math.round(value * 100) / 100);

// A cog of eight teeth, worked out once rather than written as a long path by hand.
function gearPath() {
  const points = [];
  for (let i = 0; i < 8; i += 1) {
    const base = (i * 45 * Math.PI) / 180;
    for (const [radius, offset] of [[6.9, -17], [9.4, -9], [9.4, 9], [6.9, 17]]) {
      const angle = base + (offset * Math.PI) / 180;
      points.push(`${n(12 + radius * Math.cos(angle))} ${n(12 + radius * Math.sin(angle))}`);
    }
  }
  return `M${points.join("L")}Z`;
}

function starPath() {
  const points = [];
  for (let i = 0; i < 10; i += 1) {
    const radius = i % 2 === 0 ? 9.3 : 4.2;
    const angle = -Math.PI / 2 + (i * Math.PI) / 5;
    points.push(`${n(12 + radius * Math.cos(angle))} ${n(12.8 + radius * Math.sin(angle))}`);
  }
  return `M${points.join("L")}Z`;
}

const path = (d) => `<path d="${d}"/>`;
const circle = (cx, cy, r) => `<circle cx="${cx}" cy="${cy}" r="${r}"/>`;
const rect = (x, y, w, h, rx) => `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${rx}"/>`;
const FILE = "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5";

const DRAWINGS = {
  file: path(FILE),
  folder: path("M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"),
  link: path(
    "M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2" +
    "M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2",
  ),
  people:
    circle(9, 8, 3.3) + path("M2.8 19.5c.5-3.4 3-5.5 6.2-5.5s5.7 2.1 6.2 5.5") +
    path("M15.2 4.9a3.1 3.1 0 0 1 0 6M17.4 14.3c2.1.6 3.5 2.4 3.8 5.2"),
  gear: path(gearPath()) + circle(12, 12, 3),
  chart: path("M4 4v16h16M8.5 16v-4.5M13 16V8M17.5 16v-6.5"),
  fx: path("M14.2 4.5c-2.3-.4-3.5.6-3.9 2.8L8.6 16.7c-.4 2.2-1.6 3.2-3.9 2.8M7 9.5h6.2M13.8 11.5l5.2 6M19 11.5l-5.2 6"),
  database: `<ellipse cx="12" cy="6" rx="7" ry="2.8"/>` + path("M5 6v12c0 1.5 3.1 2.8 7 2.8s7-1.3 7-2.8V6M5 12c0 1.5 3.1 2.8 7 2.8s7-1.3 7-2.8"),
  calendar: rect(3.5, 5, 17, 15.5, 2.5) + path("M3.5 10h17M8 3v4M16 3v4"),
  chat: path("M4 6.5A2.5 2.5 0 0 1 6.5 4h11A2.5 2.5 0 0 1 20 6.5v8a2.5 2.5 0 0 1-2.5 2.5H11l-4.5 3.5V17A2.5 2.5 0 0 1 4 14.5z"),
  pin: path("M12 21s-6.5-5.6-6.5-11a6.5 6.5 0 0 1 13 0c0 5.4-6.5 11-6.5 11z") + circle(12, 10, 2.4),
  flag: path("M5 21V4M5 4.5c2.5-1.3 5-1.3 7.5 0s5 1.3 7.5 0v9c-2.5 1.3-5 1.3-7.5 0s-5-1.3-7.5 0"),
  resize: path("M14 4h6v6M20 4l-6.5 6.5M10 20H4v-6M4 20l6.5-6.5"),
  refresh: path("M19.5 10.5A7.8 7.8 0 0 0 5.6 7.2L4 9M4 4.5V9h4.5M4.5 13.5a7.8 7.8 0 0 0 13.9 3.3L20 15M20 19.5V15h-4.5"),
  user: circle(12, 8, 3.8) + path("M4.5 20.5c.8-3.8 3.8-6 7.5-6s6.7 2.2 7.5 6"),
  table: rect(3.5, 4.5, 17, 15, 2.5) + path("M3.5 9.5h17M3.5 14.5h17M9.5 9.5v10"),
  box: path("M12 3l8 4.5v9L12 21l-8-4.5v-9zM4 7.5l8 4.5 8-4.5M12 12v9"),
  sheet: path(FILE) + path("M8.5 11.5h7v6h-7zM8.5 14.5h7M12 11.5v6"),
  clock: circle(12, 12, 8.5) + path("M12 7.5V12l3 2"),
  check: path("M5 12.5l4.5 4.5L19 7.5"),
  chevron: path("M9 5l7 7-7 7"),
  chevronDown: path("M5 9l7 7 7-7"),
  printer: path("M7 9V3.5h10V9M7 17H5a2 2 0 0 1-2-2v-4a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v4a2 2 0 0 1-2 2h-2M7 14h10v6.5H7z"),
  image: rect(3.5, 4.5, 17, 15, 2.5) + circle(9, 9.5, 1.7) + path("M20.5 15.5l-5-5-9.5 9"),
  bell: path("M6 16v-5a6 6 0 0 1 12 0v5l1.5 2h-15zM10 20.5a2 2 0 0 0 4 0"),
  lock: rect(5, 10.5, 14, 10, 2) + path("M8 10.5v-3a4 4 0 0 1 8 0v3M12 14.5v2"),
  key: circle(8, 15, 4) + path("M10.9 12.1l8.6-8.6M16 7l2.5 2.5M13.8 9.2l2 2"),
  cloud: path("M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.4 1.6 3.8 3.8 0 0 1-.3 7.4z"),
  code: path("M8.5 7l-5 5 5 5M15.5 7l5 5-5 5M13.5 4.5l-3 15"),
  bug:
    rect(7.5, 8, 9, 12.5, 4.5) +
    path("M12 12v8.5M9.5 5.5l1.2 2.4M14.5 5.5l-1.2 2.4M7.5 14H4M16.5 14H20M7.8 18l-3 1.8M16.2 18l3 1.8M7.8 10.4 5 8.8M16.2 10.4l2.8-1.6"),
  bolt: path("M13 2.5L5 13.5h6.5l-1 8 8.5-11h-6.5z"),
  globe: circle(12, 12, 9) + path("M3 12h18M12 3c2.5 2.7 3.8 5.7 3.8 9s-1.3 6.3-3.8 9c-2.5-2.7-3.8-5.7-3.8-9S9.5 5.7 12 3z"),
  home: path("M3.5 11L12 4l8.5 7M5.5 9.5V20h13V9.5M10 20v-5.5h4V20"),
  mail: rect(3, 5.5, 18, 13, 2.5) + path("M3.5 7.5l8.5 6 8.5-6"),
  book: path("M12 6.5C10 5 7.5 4.5 4 4.5V18c3.5 0 6 .5 8 2 2-1.5 4.5-2 8-2V4.5c-3.5 0-6 .5-8 2zM12 6.5V20"),
  clipboard: rect(5, 4.5, 14, 16.5, 2) + rect(9, 3, 6, 3.5, 1) + path("M8.5 11h7M8.5 15h5"),
  tag: path("M3.5 12.2V4.5a1 1 0 0 1 1-1h7.7l8.6 8.6a1.5 1.5 0 0 1 0 2.1l-6.6 6.6a1.5 1.5 0 0 1-2.1 0z") + circle(8, 8, 1.5),
  wrench: path(
    "M14.7 6.3a1 1 0 0 0 0 1.4l1.6 1.6a1 1 0 0 0 1.4 0l3.8-3.8a6 6 0 0 1-7.9 7.9l-6.9 6.9a2.1 2.1 0 0 1-3-3" +
    "l6.9-6.9a6 6 0 0 1 7.9-7.9z",
  ),
  rocket:
    path("M12 2.8c3 2 4.5 5.5 4.3 9.7L14.5 16h-5l-1.8-3.5C7.5 8.3 9 4.8 12 2.8z") + circle(12, 9.5, 1.7) +
    path("M7.8 12.3l-2.6 2.6 1 3.6 3-2M16.2 12.3l2.6 2.6-1 3.6-3-2M10.5 18.5 12 21.2l1.5-2.7"),
  shield: path("M12 3l7.5 3v5.5c0 4.6-3.2 8.3-7.5 9.5-4.3-1.2-7.5-4.9-7.5-9.5V6z") + path("M8.8 12l2.2 2.2 4.2-4.4"),
  star: path(starPath()),
  arrowLeft: path("M19 12H5M11 6l-6 6 6 6"),
  chevronLeft: path("M15 5l-7 7 7 7"),
  search: circle(10.5, 10.5, 6.5) + path("M15.3 15.3l5.2 5.2"),
  plus: path("M12 5v14M5 12h14"),
  close: path("M6 6l12 12M18 6L6 18"),
  upload: path("M12 15.5V4M7 8.5L12 4l5 4.5M4.5 15v3.5a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2V15"),
  trash: path(
    "M4 6.5h16M9.5 6.5v-2a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v2M6 6.5l1 13a1.5 1.5 0 0 0 1.5 1.5h7a1.5 1.5 0 0 0 1.5-1.5l1-13" +
    "M10 10.5V17M14 10.5V17",
  ),
  move: path("M12 3v18M3 12h18M9 6l3-3 3 3M9 18l3 3 3-3M6 9l-3 3 3 3M18 9l3 3-3 3"),
  more: circle(5.5, 12, 1.1) + circle(12, 12, 1.1) + circle(18.5, 12, 1.1),
  external: path("M14 4h6v6M20 4l-9 9M18 13.5V18a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4.5"),
  undock: rect(3.5, 9.5, 11, 11, 2) + path("M9 9.5V6a2 2 0 0 1 2-2h7.5a2 2 0 0 1 2 2v7.5a2 2 0 0 1-2 2H14.5"),
  settings: path("M4 7h9M17 7h3M4 17h3M11 17h9") + circle(15, 7, 2) + circle(9, 17, 2),
  archive: rect(3.5, 4.5, 17, 4.5, 1.2) + path("M5 9v9.5A1.5 1.5 0 0 0 6.5 20h11a1.5 1.5 0 0 0 1.5-1.5V9M10 13h4"),
  eyeOff: path(
    "M3 3l18 18M10.6 5.6a9.8 9.8 0 0 1 1.4-.1c5 0 8.5 4.5 9.5 6.5-.5 1-1.6 2.6-3.1 3.9M6.6 6.7C4.6 8 3.2 10 2.5 12" +
    "c1 2 4.5 6.5 9.5 6.5 1.8 0 3.4-.6 4.8-1.4M9.9 9.9a3 3 0 0 0 4.2 4.2",
  ),
  edit: path("M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4"),
  restore: path("M4.5 13a7.8 7.8 0 1 0 1.8-6.3L4 9M4 4.5V9h4.5"),
};

export const LINE_ICONS = Object.freeze(Object.keys(DRAWINGS));

// The icons a person may give a task, in the picker's order; the server accepts no other
// built-in name.
export const BUILTIN_NAMES = Object.freeze([
  "file", "folder", "link", "people", "gear", "chart", "fx", "database", "calendar", "chat", "pin",
  "flag", "resize", "refresh", "user", "table", "box", "sheet", "clock", "printer", "image", "bell",
  "lock", "key", "cloud", "code", "bug", "bolt", "globe", "home", "mail", "book", "clipboard", "tag",
  "wrench", "rocket", "shield", "star",
]);

function sizeOf(value, fallback) {
  const px = Number(value);
  return Number.isFinite(px) && px > 0 ? px : fallback;
}

const lineIcons = new Map();

export function lineIcon(name, size = 20, extraClass = "") {
  if (size && typeof size === "object") {
    extraClass = size.className ?? size.cls ?? size.extraClass ?? "";
    size = size.size;
  }
  const px = sizeOf(size, 20);
  const key = Object.hasOwn(DRAWINGS, name) ? name : "file";
  // Built once for each icon, size and class: a board draws several for every task.
  const memo = `${key}|${px}|${extraClass}`;
  let markup = lineIcons.get(memo);
  if (markup === undefined) {
    const cls = extraClass ? `li ${escapeHtml(extraClass)}` : "li";
    markup = `<svg class="${cls}" data-icon="${key}" viewBox="0 0 24 24" width="${px}" height="${px}" fill="none" `
      + `stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" `
      + `aria-hidden="true" focusable="false">${DRAWINGS[key]}</svg>`;
    lineIcons.set(memo, markup);
  }
  return markup;
}

// The square a task icon sits in; its size goes to the style sheet through --s.
function square(cls, px, inner) {
  return `<span class="${cls}" style="--s:${px}px">${inner}</span>`;
}

// taskIcon(icon, size = 24, src): src turns the icon's address into what the image element
// loads (the desktop's cached data address, or nothing while it is being fetched).
export function taskIcon(icon, size = 24, src = (url) => url) {
  if (size && typeof size === "object") {
    src = size.src ?? src;
    size = size.size;
  }
  if (!icon || typeof icon !== "object") return "";
  const px = sizeOf(size, 24);
  if (icon.kind === "image") {
    if (typeof icon.url !== "string" || !icon.url) return "";
    const address = typeof src === "function" ? src(icon.url) : icon.url;
    const image = address
      ? `<img src="${escapeHtml(address)}" alt="" width="${px}" height="${px}" loading="lazy" draggable="false">`
      : "";
    return square("ticon", px, image);
  }
  if (icon.kind === "builtin") {
    return square("ticon ticon-line", px, lineIcon(icon.name, Math.round(px * 0.78)));
  }
  return "";
}
