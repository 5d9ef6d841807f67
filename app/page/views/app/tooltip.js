// The chart tooltip: a chart mark's data-tip shown at the pointer, or above the mark when it
// takes the focus. Written as text only, never as markup.

const EDGE = 8;
const GAP = 14;
const DEFAULT_WIDTH = 1200;

// Where the tip goes: centred on the anchor, inside the window, above the anchor.
export function tipPosition(anchor, tip, windowWidth) {
  const width = windowWidth > 0 ? windowWidth : DEFAULT_WIDTH;
  const left = Math.max(EDGE, Math.min(anchor.x - tip.width / 2, width - tip.width - EDGE));
  const top = Math.max(EDGE, anchor.y - tip.height - GAP);
  return { left, top };
}

export function installTooltip(c) {
  const { root, win, doc } = c;
  const tip = () => doc.getElementById("chart-tip");

  function hide() {
    const element = tip();
    if (element) element.hidden = true;
  }

  function show(text, anchor) {
    const element = tip();
    if (!element) return;
    const [first, ...rest] = String(text).split("\n");
    const strong = doc.createElement("strong");
    strong.textContent = first;
    element.replaceChildren(strong);
    for (const line of rest) {
      element.appendChild(doc.createElement("br"));
      element.appendChild(doc.createTextNode(line));
    }
    element.hidden = false;
    const box = element.getBoundingClientRect();
    const place = tipPosition(anchor, { width: box.width, height: box.height }, win.innerWidth);
    element.style.left = `${Math.round(place.left)}px`;
    element.style.top = `${Math.round(place.top)}px`;
  }

  const markOf = (event) => (event.target instanceof win.Element ? event.target.closest("[data-tip]") : null);

  root.addEventListener("pointerover", (event) => {
    const mark = markOf(event);
    if (mark) show(mark.getAttribute("data-tip"), { x: event.clientX, y: event.clientY });
    else hide();
  });
  root.addEventListener("pointerleave", hide);
  root.addEventListener("focusin", (event) => {
    const mark = markOf(event);
    if (!mark) return;
    const box = mark.getBoundingClientRect();
    show(mark.getAttribute("data-tip"), { x: box.left + box.width / 2, y: box.top });
  });
  root.addEventListener("focusout", (event) => {
    if (markOf(event)) hide();
  });
}
