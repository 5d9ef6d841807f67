// The window caption drawn by the page: the minimise, maximise and close buttons in the
// desktop's order and look, a caption row that moves the window and maximises it on a
// double-click, thin bands at the window's edges for the resize cursors, and the window's
// outline. The host removes its own frame only when asked (titlebar_install), so anything that
// fails here leaves the native caption in place.
//
// A plain script loaded by the page boot on the desktop only; it publishes `EvrinTitlebar` and
// starts itself once the document has been parsed. The pure parts (arrange, windowRadius,
// themeIcon, glyph) touch no document.
(function (root) {
  "use strict";

  const BUTTON_NAMES = ["minimize", "maximize", "close"];
  const MODES = ["system", "integrated"];
  const SETTING = "titlebar";
  const CONTROLS = "button, a[href], input, select, textarea, label, summary, details, [role=button], [role=textbox], "
    + "[role=tab], [role=checkbox], [role=menuitem], [contenteditable], [data-kv-no-drag], .kv-caption-buttons";
  const EDGES = ["n", "nw", "ne", "s", "w", "e", "sw", "se"];
  const PNG_ADDRESS = /^data:image\/png;base64,[A-Za-z0-9+/]+={0,2}$/;
  const SVG_NS = "http://www.w3.org/2000/svg";

  const BUTTONS = {
    minimize: { className: "kv-caption-btn kv-caption-min", label: "Minimise", icon: "minimise" },
    maximize: { className: "kv-caption-btn kv-caption-max", label: "Maximise", icon: "maximise" },
    close: { className: "kv-caption-btn kv-caption-close", label: "Close", icon: "close" },
  };

  // Breeze draws chevrons and a thin square pair on a 16-unit grid; everything else gets the
  // plain 10-unit glyphs.
  const BREEZE = {
    minimise: "M2 4l6 6 6-6",
    maximise: "M2 10l6-6 6 6",
    restore: "M2.5 5.5h8v8h-8zM5.5 5.5v-3h8v8h-3",
    close: "M3 3l10 10M13 3L3 13",
  };
  const PLAIN = {
    minimise: '<path d="M0 5h10"/>',
    maximise: '<rect x="0.5" y="0.5" width="9" height="9"/>',
    restore: '<rect x="0.5" y="2.5" width="7" height="7"/><path d="M2.5 2.5V0.5h7v7h-2"/>',
    close: '<path d="M0 0l10 10M10 0L0 10"/>',
  };

  // ---------------------------------------------------------------- pure parts

  // The toolkit's button layout ("close:minimize,maximize") as the two groups of the caption,
  // each button at most once, names the caption has no button for dropped.
  function arrange(layout) {
    const text = typeof layout === "string" ? layout : "";
    const colon = text.indexOf(":");
    const parts = colon < 0 ? [text, ""] : [text.slice(0, colon), text.slice(colon + 1)];
    const seen = new Set();
    const groups = [[], []];
    parts.forEach((part, side) => {
      for (const raw of part.split(",")) {
        const name = raw.trim();
        if (!BUTTON_NAMES.includes(name) || seen.has(name)) continue;
        seen.add(name);
        groups[side].push(name);
      }
    });
    return { leading: groups[0], trailing: groups[1] };
  }

  function windowRadius(appearance) {
    const value = appearance ? appearance.cornerRadius : undefined;
    if (typeof value === "number" && Number.isFinite(value)) return Math.min(16, Math.max(0, value));
    return appearance && appearance.style === "adwaita" ? 12 : 8;
  }

  // The theme's PNG for a button, or null when the appearance has none that is safe to use.
  function themeIcon(appearance, icon) {
    const icons = appearance && appearance.icons;
    const address = icons && typeof icons === "object" ? icons[icon] : null;
    return typeof address === "string" && PNG_ADDRESS.test(address) ? address : null;
  }

  // The built-in glyph's markup for a style and an icon key (minimise, maximise, restore, close).
  function glyph(style, icon) {
    if (style === "breeze") {
      return `<svg xmlns="${SVG_NS}" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.5"`
        + ` aria-hidden="true" focusable="false"><path d="${BREEZE[icon]}"/></svg>`;
    }
    return `<svg xmlns="${SVG_NS}" viewBox="0 0 10 10" fill="none" stroke="currentColor" stroke-width="1"`
      + ` aria-hidden="true" focusable="false">${PLAIN[icon]}</svg>`;
  }

  // ---------------------------------------------------------------- the document

  let started = false;
  let mode = null;
  let appearance = null;
  let caption = null;

  function bridge() {
    return root.__DESKTOP__ || null;
  }

  function invoke(name, args, fallback) {
    const desktop = bridge();
    const core = desktop && desktop.core;
    if (!core || typeof core.invoke !== "function") {
      console.error(`[titlebar] ${name} failed:`, "no desktop bridge");
      return Promise.resolve(fallback);
    }
    return Promise.resolve()
      .then(() => core.invoke(name, args || {}))
      .catch((error) => {
        console.error(`[titlebar] ${name} failed:`, error);
        return fallback;
      });
  }

  function rootElement() {
    return root.document.documentElement;
  }

  function setRoot(name, value) {
    rootElement().setAttribute(name, String(value));
  }

  function paintButton(button, icon) {
    const doc = button.ownerDocument;
    button.textContent = "";
    const address = themeIcon(appearance, icon);
    if (address) {
      const span = doc.createElement("span");
      span.className = "kv-caption-theme-icon";
      span.setAttribute("aria-hidden", "true");
      span.style.setProperty("--caption-icon", `url("${address}")`);
      button.appendChild(span);
      return;
    }
    button.innerHTML = glyph(appearance && appearance.style, icon);
  }

  function makeButton(doc, name) {
    const spec = BUTTONS[name];
    const button = doc.createElement("button");
    button.type = "button";
    button.className = spec.className;
    button.setAttribute("aria-label", spec.label);
    button.title = spec.label;
    paintButton(button, spec.icon);
    return button;
  }

  function buildCaption(doc) {
    let mount = "host";
    caption = doc.querySelector("[data-kv-caption-host]");
    if (!caption) {
      mount = "standalone";
      caption = doc.querySelector(".kv-titlebar");
      if (!caption) {
        caption = doc.createElement("div");
        caption.className = "kv-titlebar";
        const title = doc.createElement("span");
        title.className = "kv-titlebar-title";
        title.textContent = doc.title;
        caption.appendChild(title);
        doc.body.prepend(caption);
      }
      if (!caption.querySelector(".kv-titlebar-drag")) {
        const drag = doc.createElement("div");
        drag.className = "kv-titlebar-drag";
        caption.appendChild(drag);
      }
    }
    setRoot("data-titlebar-mount", mount);

    let group = [...caption.children].find((child) => child.classList.contains("kv-caption-buttons") && !child.classList.contains("kv-caption-leading"));
    if (!group) {
      group = doc.createElement("div");
      group.className = "kv-caption-buttons";
      for (const name of BUTTON_NAMES) group.appendChild(makeButton(doc, name));
      caption.appendChild(group);
    }
    const buttons = {};
    for (const name of BUTTON_NAMES) {
      buttons[name] = caption.querySelector(`.${BUTTONS[name].className.split(" ")[1]}`);
    }
    const { leading, trailing } = arrange(appearance && appearance.layout);
    let lead = [...caption.children].find((child) => child.classList.contains("kv-caption-leading"));
    for (const name of leading) {
      if (!lead) {
        lead = doc.createElement("div");
        lead.className = "kv-caption-buttons kv-caption-leading";
      }
      if (buttons[name]) lead.appendChild(buttons[name]);
    }
    for (const name of trailing) if (buttons[name]) group.appendChild(buttons[name]);
    for (const name of BUTTON_NAMES) {
      if (!leading.includes(name) && !trailing.includes(name) && buttons[name]) buttons[name].remove();
    }
    if (lead && lead.children.length) caption.prepend(lead);
    else if (lead) lead.remove();
    return caption;
  }

  function removeButtons() {
    for (const group of root.document.querySelectorAll(".kv-caption-buttons")) group.remove();
  }

  function isDragSurface(target) {
    if (!target || typeof target.closest !== "function") return false;
    return Boolean(target.closest("[data-kv-caption-drag]")) || (caption !== null && caption.contains(target));
  }

  function clearSelection(doc) {
    const selection = doc.getSelection && doc.getSelection();
    if (selection) selection.removeAllRanges();
  }

  async function repaintMaximise(win) {
    let maximised = false;
    try {
      maximised = Boolean(await win.isMaximized());
    } catch {
      maximised = false;
    }
    const button = root.document.querySelector(".kv-caption-max");
    if (button) {
      paintButton(button, maximised ? "restore" : "maximise");
      const label = maximised ? "Restore" : "Maximise";
      button.setAttribute("aria-label", label);
      button.title = label;
    }
    setRoot("data-window-maximized", maximised);
    rootElement().style.setProperty("--kv-caption-inset", "0px");
  }

  function measure() {
    if (!caption) return;
    const height = caption.getBoundingClientRect().height;
    if (height > 0) rootElement().style.setProperty("--kv-caption-height", `${height}px`);
  }

  function wire(doc, win) {
    // One handler for every drag surface, so a double-click on a drag place inside the caption
    // row toggles the window once, not once per surface it passes.
    doc.addEventListener("mousedown", (event) => {
      if (event.button !== 0 || mode !== "integrated") return;
      const target = event.target && event.target.nodeType === 3 ? event.target.parentElement : event.target;
      if (!isDragSurface(target)) return;
      if (target.closest(CONTROLS)) return;
      if (event.detail === 2) win.toggleMaximize().catch(() => {});
      else win.startDragging().catch(() => {});
    });

    for (const edge of EDGES) {
      if (doc.querySelector(`.kv-resize-edge.kv-resize-${edge}`)) continue;
      const band = doc.createElement("div");
      band.className = `kv-resize-edge kv-resize-${edge}`;
      band.setAttribute("aria-hidden", "true");
      // The host's resize border has already taken the press and started the resize.
      band.addEventListener("mousedown", (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        event.stopPropagation();
        clearSelection(doc);
      });
      doc.body.appendChild(band);
    }

    const on = (selector, run) => {
      const button = doc.querySelector(selector);
      if (button) button.addEventListener("click", () => { run().catch(() => {}); });
    };
    on(".kv-caption-min", () => win.minimize());
    on(".kv-caption-max", () => win.toggleMaximize());
    on(".kv-caption-close", () => win.close());

    repaintMaximise(win);
    measure();
    Promise.resolve(win.onResized(() => {
      repaintMaximise(win);
      measure();
    })).catch(() => {});
    Promise.resolve(win.onFocusChanged((event) => {
      setRoot("data-window-active", Boolean(event && event.payload));
    })).catch(() => {});
  }

  function available() {
    return invoke("titlebar_default", {}, false).then((answer) => answer === true);
  }

  function setMode(next) {
    if (!MODES.includes(next)) return;
    mode = next;
    invoke("set_setting", { key: SETTING, value: next }, null);
  }

  function setTitle(text) {
    const title = root.document.querySelector(".kv-titlebar .kv-titlebar-title");
    if (title && rootElement().getAttribute("data-titlebar-mount") !== "host") title.textContent = String(text ?? "");
  }

  function suppress(hide) {
    setRoot("data-caption-suppressed", Boolean(hide));
    root.dispatchEvent(new root.Event("kv-titlebar-layout"));
  }

  async function adoptModeControl(doc) {
    const select = doc.getElementById("titlebar-mode");
    if (!select) return;
    if (!(await available())) {
      select.hidden = true;
      return;
    }
    select.hidden = false;
    select.value = mode;
    select.addEventListener("change", () => {
      setMode(select.value);
      if (typeof root.showToast === "function") {
        root.showToast("The window frame changes the next time EvrinPellam starts.");
      }
    });
  }

  async function init() {
    if (started) return;
    started = true;
    const doc = root.document;
    setRoot("data-caption-suppressed", false);

    const stored = await invoke("get_setting", { key: SETTING }, null);
    if (MODES.includes(stored)) mode = stored;
    else mode = (await available()) ? "integrated" : "system";
    setRoot("data-titlebar", mode);
    adoptModeControl(doc);
    if (mode === "system") return;

    appearance = (await invoke("titlebar_appearance", {}, null)) || {};
    setRoot("data-caption-platform", appearance.platform || "");
    setRoot("data-caption-style", appearance.style || "");
    rootElement().style.setProperty("--kv-window-radius", `${windowRadius(appearance)}px`);

    try {
      buildCaption(doc);
      const desktop = bridge();
      if (desktop && desktop.window) wire(doc, desktop.window);
      const desktopCore = desktop && desktop.core;
      if (!desktopCore) throw new Error("no desktop bridge");
      await desktopCore.invoke("titlebar_install", {});
    } catch (error) {
      mode = "system";
      setRoot("data-titlebar", mode);
      removeButtons();
      console.error("Could not install integrated window controls", error);
      return;
    }
    root.addEventListener("kv-titlebar-layout", () => root.dispatchEvent(new root.Event("resize")));
  }

  root.EvrinTitlebar = Object.freeze({
    mode: () => mode,
    setTitle,
    suppress,
    setMode,
    available,
    init,
    arrange,
    windowRadius,
    themeIcon,
    glyph,
  });

  const doc = root.document;
  if (doc && doc.documentElement) {
    if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", () => init(), { once: true });
    else init();
  }
})(globalThis);
