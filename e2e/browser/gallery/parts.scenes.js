// The shared view pieces and controls, drawn through the real renderers: status symbols and
// pills, the line icons, task icons, attribution, buttons, banners and cards.
import { STATUS_KEYS, statusLabels } from '../../../app/page/core.js';
import { statusPill, statusSymbol } from '../../../app/page/views/parts/status-symbol.js';
import { BUILTIN_NAMES, LINE_ICONS, lineIcon, taskIcon } from '../../../app/page/views/parts/icon.js';
import { avatar, whoInline, whoLines } from '../../../app/page/views/parts/attribution.js';
import { lowerFirst, percentText, plural, updatedAgo } from '../../../app/page/views/parts/format.js';

// Layout of the sample sheet only; the pieces themselves are styled by the page's sheets.
const wrap = (inner) => `<div style="display:flex;flex-direction:column;gap:16px;max-width:1100px">${inner}</div>`;
const section = (title, inner) => `<section class="card" style="padding:20px"><h2 style="margin-bottom:14px">${title}</h2>${inner}</section>`;
const rowOf = (inner, gap = 12) => `<div style="display:flex;flex-wrap:wrap;align-items:center;gap:${gap}px">${inner}</div>`;
const cell = (inner, label) => `<div style="display:flex;flex-direction:column;align-items:center;gap:6px;width:84px;text-align:center">${inner}<small class="muted">${label}</small></div>`;

const PICTURE = 'data:image/svg+xml;base64,' + Buffer.from(
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 40"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
  + '<stop offset="0" stop-color="#29b6f6"/><stop offset="1" stop-color="#7c4dff"/></linearGradient></defs>'
  + '<rect width="40" height="40" rx="8" fill="url(#g)"/><circle cx="14" cy="15" r="5" fill="#fff"/>'
  + '<path d="M4 34l11-11 7 7 6-6 8 10z" fill="#fff" fill-opacity=".85"/></svg>',
).toString('base64');

const NOW = Date.parse('2026-10-28T17:00:00Z');
const minutesAgo = (m) => new Date(NOW - m * 60000).toISOString();

const statuses = section('Status symbols',
  rowOf(STATUS_KEYS.map((key) => cell(statusSymbol(key, 28, true), statusLabels[key])).join(''))
  + `<div style="height:16px"></div>`
  + rowOf(STATUS_KEYS.map((key) => statusSymbol(key, 20)).join(''), 10)
  + `<div style="height:16px"></div>`
  + rowOf(STATUS_KEYS.map((key) => statusSymbol(key, 14)).join(''), 8))
  + section('Status pills', rowOf(STATUS_KEYS.map((key) => statusPill(key)).join(''), 8))
  + section('Counts', rowOf(['inprogress', 'blocked', 'failed', 'done'].map((key, index) => {
    const count = [3, 0, 1, 0][index];
    return `<span class="${count ? '' : 'is-zero'}" style="display:inline-flex;align-items:center;gap:8px;min-width:150px">`
      + `${statusSymbol(key, 20)}<span>${statusLabels[key]}</span><b style="margin-left:auto">${count}</b></span>`;
  }).join(''), 24));

const lineIcons = section(`Line icons (${LINE_ICONS.length})`,
  `<div style="display:grid;grid-template-columns:repeat(auto-fill,minmax(96px,1fr));gap:14px 8px">`
  + LINE_ICONS.map((name) => `<div style="display:flex;flex-direction:column;align-items:center;gap:6px">`
    + `${lineIcon(name, 24)}<small class="muted">${name}</small></div>`).join('')
  + `</div>`)
  + section('At their working sizes', rowOf(['plus', 'search', 'chevron', 'close', 'more', 'check', 'trash', 'edit']
    .map((name) => `${lineIcon(name, 14)}${lineIcon(name, 18)}${lineIcon(name, 20)}`).join('<span style="width:12px"></span>'), 6));

const taskIcons = section('Task icons',
  rowOf([22, 28, 32, 40].map((size) => cell(taskIcon({ kind: 'builtin', name: 'rocket' }, size), `built-in ${size}`)).join('')
    + [22, 28, 32, 40].map((size) => cell(taskIcon({ kind: 'image', iconId: 'i1', url: PICTURE }, size), `image ${size}`)).join('')
    + cell(taskIcon({ kind: 'image', iconId: 'i2', url: '/api/pellam/icons/i2/' }, 32, () => null), 'fetching')
    + cell(`<span class="ticon ticon-plain" style="--s:28px">${lineIcon('file', 18)}</span>`, 'no icon')))
  + section('Every built-in icon as a task icon', rowOf(BUILTIN_NAMES.map((name) => taskIcon({ kind: 'builtin', name }, 32)).join(''), 10));

const people = [
  { account: 'ana@evrin.test', override: '' },
  { account: 'ana@evrin.test', override: 'build-bot' },
  null,
];
const attribution = section('Attribution',
  `<div style="display:grid;grid-template-columns:auto auto auto;gap:12px 28px;align-items:center;justify-content:start">`
  + people.map((who) => `${avatar(who, 32)}<span>${whoInline(who)}</span>${whoLines(who)}`).join('')
  + `</div>`)
  + section('Short texts', `<ul style="display:flex;flex-direction:column;gap:6px">`
    + [
      `Updated ${updatedAgo(minutesAgo(0.5), NOW)}, ${updatedAgo(minutesAgo(59), NOW)}, ${updatedAgo(minutesAgo(60), NOW)}, ${updatedAgo(minutesAgo(47 * 60), NOW)}, ${updatedAgo(minutesAgo(80 * 60), NOW)}`,
      `${plural(1, 'task')}, ${plural(4, 'task')}, ${plural(2, 'person', 'people')}`,
      `Waiting: ${lowerFirst('Review by legal')}; ${lowerFirst('API down')}`,
      `Progress ${percentText(62.4)} of ${percentText(100)}`,
    ].map((line) => `<li>${line}</li>`).join('') + `</ul>`);

const controls = section('Buttons',
  rowOf([
    `<button type="button" class="btn btn-primary">${lineIcon('plus', 18)}New board</button>`,
    `<button type="button" class="btn">Cancel</button>`,
    `<button type="button" class="btn btn-ghost">${lineIcon('chevronDown', 16)}All boards</button>`,
    `<button type="button" class="btn btn-quiet">Quiet</button>`,
    `<button type="button" class="btn btn-link">Show 2 more</button>`,
    `<button type="button" class="btn btn-sm">${lineIcon('restore', 16)}Restore</button>`,
    `<button type="button" class="btn btn-quiet btn-icon" aria-label="More">${lineIcon('more', 20)}</button>`,
    `<button type="button" class="btn btn-quiet hide-closed is-on" aria-pressed="true">${lineIcon('eyeOff', 18)}<span class="hc-label">Hide completed</span></button>`,
    `<button type="button" class="btn btn-danger-solid">Delete</button>`,
    `<button type="button" class="btn btn-danger-outline">Sign out</button>`,
    `<button type="button" class="btn btn-danger">Remove</button>`,
    `<button type="button" class="btn btn-primary" disabled>Preparing</button>`,
  ].join(''), 10))
  + section('Switches and fields',
    rowOf(`<div class="seg" role="group" aria-label="Layout"><button type="button" class="is-on" aria-pressed="true">Columns</button><button type="button" aria-pressed="false">List</button></div>`
      + `<button type="button" class="switch is-on" role="switch" aria-checked="true" aria-label="On"><span class="switch-knob"></span></button>`
      + `<button type="button" class="switch" role="switch" aria-checked="false" aria-label="Off"><span class="switch-knob"></span></button>`
      + `<button type="button" class="switch" role="switch" aria-checked="false" aria-label="Disabled" disabled><span class="switch-knob"></span></button>`, 16)
    + `<div style="display:grid;grid-template-columns:repeat(auto-fit,minmax(220px,1fr));gap:16px;margin-top:18px">`
    + `<div class="field"><label for="g-title">Title</label><input id="g-title" value="Ship the installer"></div>`
    + `<div class="field"><label for="g-empty">Description</label><input id="g-empty" placeholder="What is this board for?"></div>`
    + `<div class="field"><label for="g-sel">Category</label><select id="g-sel"><option>Backlog</option></select></div>`
    + `<div class="field"><label for="g-off">Disabled</label><select id="g-off" disabled><option>Unavailable</option></select></div>`
    + `</div><p class="form-error" role="alert">A board with that name already exists.</p><p class="form-error"></p>`)
  + section('Progress', `<div style="display:flex;flex-direction:column;gap:12px;max-width:420px">`
    + `<span class="bar" role="img" aria-label="62% complete"><i style="width:62%"></i></span>`
    + `<span class="bar"><i style="width:0%"></i></span>`
    + rowOf(`<span class="bar bar-sm"><i style="width:35%"></i></span><small class="muted">35%</small>`, 8)
    + `</div>`)
  + `<div class="banner banner-info" role="status">This board was archived automatically. It is read only until a moderator restores it.<button type="button" class="btn btn-sm">Restore board</button></div>`
  + `<div class="banner banner-warn" role="status">You are offline. Showing what Pellam last loaded on 28 Oct 2026, 17:00. Edits to tasks are kept on this computer and sent when the connection is back; other changes need the connection.</div>`
  + `<section class="card center-card"><h1>No boards yet</h1><p>A board holds categories, tasks and subtasks.</p><button type="button" class="btn btn-primary">${lineIcon('plus', 18)}New board</button></section>`;

const menu = `<div style="position:relative;height:360px"><span class="more-wrap">`
  + `<button type="button" class="btn btn-quiet btn-icon" aria-expanded="true" aria-label="Board actions">${lineIcon('more', 20)}</button>`
  + `<div class="menu" role="menu" aria-label="Board actions">`
  + `<button type="button" class="menu-item" role="menuitem">${lineIcon('plus', 18)}<span>Add category</span></button>`
  + `<button type="button" class="menu-item is-current" role="menuitem">${lineIcon('edit', 18)}<span>Rename board…</span></button>`
  + `<button type="button" class="menu-item" role="menuitemcheckbox" aria-checked="true">${lineIcon('pin', 18)}<span class="mi-main"><span>Keep active</span><small>Never archive this board automatically</small></span><span class="mi-check">${lineIcon('check', 16)}</span></button>`
  + `<div class="menu-sep"></div>`
  + `<button type="button" class="menu-item menu-danger" role="menuitem">${lineIcon('archive', 18)}<span>Archive board</span></button>`
  + `</div></span></div>`;

const dialog = `<dialog aria-labelledby="g-dlg"><form method="dialog"><h2 id="g-dlg">New board</h2><div class="dlg-body">`
  + `<div class="field"><label for="g-dt">Title</label><input id="g-dt" value="Autumn release"></div>`
  + `<div class="field"><label for="g-dd">Description</label><textarea id="g-dd" rows="3">Everything for the October release.</textarea></div>`
  + `<p class="form-error"></p></div><div class="dlg-foot"><button type="button" class="btn">Cancel</button>`
  + `<button type="button" class="btn btn-primary">Create board</button></div></form></dialog>`;

export const scenes = [
  { name: 'parts-status', markup: wrap(statuses) },
  { name: 'parts-line-icons', markup: wrap(lineIcons) },
  { name: 'parts-task-icons', markup: wrap(taskIcons) },
  { name: 'parts-attribution', markup: wrap(attribution) },
  { name: 'parts-controls', markup: wrap(controls) },
  { name: 'parts-controls-docked', markup: wrap(controls), mode: 'docked' },
  { name: 'parts-menu', markup: wrap(menu) },
  { name: 'parts-dialog', regions: { page: wrap(statuses), overlay: dialog } },
  { name: 'parts-toast', markup: wrap(attribution), toast: 'Board created' },
  { name: 'parts-toast-undo', markup: wrap(attribution), toast: { text: '\u201cVenue contract\u201d deleted.', undo: true } },
];
