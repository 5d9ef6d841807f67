// The screenshot gallery: the page's real style sheets, the page skeleton and markup from the
// real pure renderers, served from loopback under the page's own Content-Security-Policy, so
// people can look at every view in light and dark, wide and narrow, without a server or data.
import { mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { PAGE_ROOT, startStaticServer } from './static-server.js';
import { CHROMIUM, openBrowser } from './chromium.js';
import { renderToast } from '../../../app/page/views/app/toast.js';
import { escapeHtml } from '../../../app/page/core.js';

const HERE = dirname(fileURLToPath(import.meta.url));
export const SCENES_DIR = join(HERE, '..', 'gallery');
export const ARTIFACTS = join(HERE, '..', '..', 'artifacts', 'gallery');

export const THEMES = ['light', 'dark'];
export const WIDTHS = [1440, 430];
const HEIGHTS = { 1440: 900, 430: 932 };
const TALLEST = 4000;
export const REGIONS = ['hdr', 'page', 'inspector-host', 'overlay'];

// The style sheets in the order index.html links them, so the gallery follows the real page.
export function pageSheets() {
  const html = readFileSync(join(PAGE_ROOT, 'index.html'), 'utf8');
  return [...html.matchAll(/<link rel="stylesheet" href="\.\/([^"]+)">/g)].map((match) => match[1]);
}

function galleryHtml() {
  const links = pageSheets().map((sheet) => `<link rel="stylesheet" href="./${sheet}">`).join('\n');
  return `<!doctype html>
<html lang="en-GB">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>EvrinPellam gallery</title>
<link rel="icon" href="./mark.svg" type="image/svg+xml">
${links}
</head>
<body>
<div id="root"><div id="app" class="app" data-mode="wide"><div id="hdr"></div><main id="page" class="page" tabindex="-1"></main><div id="inspector-host"></div><div id="overlay"></div><div id="toast" class="toast" role="status" aria-live="polite"></div><div id="chart-tip" class="chart-tip" hidden></div></div></div>
</body>
</html>
`;
}

/** Serves the page folder and the gallery page on loopback; resolves to { url, close() }. */
export async function startGalleryServer() {
  const server = await startStaticServer({ pages: { '/gallery.html': galleryHtml } });
  return { url: `${server.origin}/gallery.html`, close: server.close };
}

/**
 * The gallery page in a fresh Chromium whose problems are recorded: { server, browser,
 * problems, close() }. What was started before a failure is stopped again.
 */
export async function openGallery() {
  if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing; scripts/setup installs it.`);
  const server = await startGalleryServer();
  let browser;
  try {
    browser = await openBrowser();
    const problems = await watchPage(browser.page, server.url);
    return { server, browser, problems, close: async () => { await browser.close(); await server.close(); } };
  } catch (error) {
    await browser?.close();
    await server.close();
    throw error;
  }
}

/** Every scene of every e2e/browser/gallery/*.scenes.js, with the module it came from. */
export async function loadScenes(filter = process.env.GALLERY_ONLY ?? '') {
  const files = readdirSync(SCENES_DIR).filter((name) => name.endsWith('.scenes.js')).sort();
  const scenes = [];
  for (const file of files) {
    const module = await import(pathToFileURL(join(SCENES_DIR, file)).href);
    for (const scene of module.scenes ?? []) scenes.push({ ...scene, file });
  }
  return filter ? scenes.filter((scene) => scene.name.includes(filter) || scene.file.includes(filter)) : scenes;
}

export function checkScene(scene) {
  const problems = [];
  if (!/^[a-z0-9][a-z0-9-]*$/.test(scene.name ?? '')) problems.push(`name ${JSON.stringify(scene.name)} is not file-name safe`);
  const region = scene.region ?? 'page';
  if (!REGIONS.includes(region)) problems.push(`region ${region} is unknown`);
  for (const key of Object.keys(scene.regions ?? {})) if (!REGIONS.includes(key)) problems.push(`region ${key} is unknown`);
  if (!['wide', 'docked', undefined].includes(scene.mode)) problems.push(`mode ${scene.mode} is unknown`);
  if (typeof scene.markup !== 'string' && !scene.regions) problems.push('no markup');
  return problems;
}

/**
 * Opens the gallery page once and records what goes wrong in it: console errors, page errors
 * and Content-Security-Policy violations. Returns { problems, reset() }.
 */
export async function watchPage(page, url) {
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  await page.goto(url);
  return problems;
}

/**
 * Draws one scene in one theme and width and saves its screenshot; resolves to the file. A scene
 * may also carry `toast`, a text shown in the toast line, or `{ text, undo: true }` for the line
 * with its Undo button.
 */
export async function shootScene(page, scene, theme, width) {
  await page.setViewportSize({ width, height: HEIGHTS[width] ?? 900 });
  const regions = { ...(scene.regions ?? {}) };
  if (typeof scene.markup === 'string') regions[scene.region ?? 'page'] = scene.markup;
  const toast = typeof scene.toast === 'object' && scene.toast ? renderToast(scene.toast) : escapeHtml(scene.toast ?? '');
  await page.evaluate(({ regions, theme, mode, names, toast, undo }) => {
    document.documentElement.setAttribute('data-theme', theme);
    const toastLine = document.getElementById('toast');
    toastLine.innerHTML = toast;
    toastLine.classList.toggle('show', Boolean(toast));
    toastLine.classList.toggle('has-undo', undo);
    document.getElementById('app').setAttribute('data-mode', mode);
    for (const name of names) document.getElementById(name).innerHTML = regions[name] ?? '';
    document.getElementById('page').scrollTop = 0;
    for (const dialog of document.querySelectorAll('#overlay dialog')) {
      if (!dialog.open) dialog.showModal();
    }
  }, { regions, theme, mode: scene.mode ?? 'wide', names: REGIONS, toast, undo: Boolean(scene.toast?.undo) });
  await page.waitForFunction(() => [...document.images].every((image) => image.complete));
  await page.evaluate(() => document.fonts.ready);
  // The page area scrolls inside a window-high frame; a page scene grows the window to show all
  // of it. Scenes with an overlay keep the window's height, as a person would see them.
  // Views whose inner panels follow the window's height grow with it, so measure again until
  // the height settles.
  if (!regions.overlay) {
    let height = HEIGHTS[width] ?? 900;
    for (let round = 0; round < 4; round += 1) {
      const needed = await page.evaluate(() => {
        const app = document.getElementById('app');
        const pageArea = document.getElementById('page');
        return app.scrollHeight - pageArea.clientHeight + pageArea.scrollHeight;
      });
      const next = Math.min(TALLEST, Math.max(height, Math.ceil(needed)));
      if (next === height) break;
      height = next;
      await page.setViewportSize({ width, height });
    }
  }
  mkdirSync(ARTIFACTS, { recursive: true });
  // The folder keeps itself out of version control.
  const ignore = join(ARTIFACTS, '..', '.gitignore');
  if (!existsSync(ignore)) writeFileSync(ignore, '*\n');
  const file = join(ARTIFACTS, `${scene.name}-${theme}-${width}.png`);
  await page.screenshot({ path: file });
  return file;
}
