// The header in its variants, Home, the search pop-up and the board's Work tab, drawn through
// the real renderers from one small team's boards.
import { homeModel } from '../../../app/page/model/summary.js';
import { workModel } from '../../../app/page/model/work.js';
import { renderHeader } from '../../../app/page/views/frame.js';
import { renderHome } from '../../../app/page/views/home.js';
import { renderSearchResults, searchResults } from '../../../app/page/views/search.js';
import { renderWork } from '../../../app/page/views/board-work.js';

const NOW = '2026-12-15T12:00:00Z';
const HOUR = 3600000;
const ago = (hours) => new Date(Date.parse(NOW) - hours * HOUR).toISOString();
const ahead = (hours) => new Date(Date.parse(NOW) + hours * HOUR).toISOString();

const ANA = { account: 'Ana Kovač' };
const BEN = { account: 'Ben Ortiz' };
const BOT = { account: 'Ben Ortiz', override: 'release-bot' };

const BOARDS = [
  { boardId: 'rel', title: 'Autumn release', memberRole: 'moderator', lastChangeAt: ago(0.3), keepActive: false },
  { boardId: 'web', title: 'Website refresh', memberRole: 'member', lastChangeAt: ago(26) },
  { boardId: 'ops', title: 'Office move', memberRole: 'moderator', lastChangeAt: ago(24 * 5), archivesAt: ahead(40) },
  { boardId: 'cur', title: 'Current', memberRole: 'moderator', lastChangeAt: ago(3) },
  { boardId: 'old', title: 'Spring campaign', memberRole: 'moderator', archivedAt: '2026-11-28T10:00:00Z', archiveSource: 'auto' },
  { boardId: 'gone', title: 'Trade fair 2026', memberRole: 'member', archivedAt: '2026-10-02T10:00:00Z', archiveSource: 'manual', archivedByName: 'Ana Kovač' },
];

const CATEGORIES = [
  { categoryId: 'design', boardId: 'rel', name: 'Design' },
  { categoryId: 'build', boardId: 'rel', name: 'Build' },
  { categoryId: 'launch', boardId: 'rel', name: 'Launch' },
];

let serial = 0;
const task = (boardId, categoryId, title, extra = {}) => {
  serial += 1;
  return {
    itemId: extra.itemId ?? `i${serial}`,
    boardId,
    categoryId,
    kind: 'task',
    parentId: null,
    titleMarkdown: title,
    status: 'todo',
    statusReason: '',
    effectiveProgressPercent: 0,
    updatedAt: ago(2),
    creator: ANA,
    updatedBy: ANA,
    ...extra,
  };
};

const REL = [
  task('rel', 'design', 'Final icon set', { itemId: 'icons', status: 'inprogress', effectiveProgressPercent: 60, icon: { kind: 'builtin', name: 'image' }, evrinListLinked: true, updatedAt: ago(0.3) }),
  task('rel', 'design', 'Dark theme review', { itemId: 'dark', parentId: 'icons', status: 'done', effectiveProgressPercent: 100, creator: BEN }),
  task('rel', 'design', 'Contrast fixes', { itemId: 'contrast', parentId: 'icons', status: 'inprogress', effectiveProgressPercent: 40, creator: BOT, updatedBy: BOT }),
  task('rel', 'design', 'Menu glyphs', { parentId: 'contrast', status: 'paused', statusReason: 'Waiting for the new font licence', effectiveProgressPercent: 20 }),
  task('rel', 'design', 'Style guide notes', { kind: 'note', parentId: 'icons' }),
  task('rel', 'design', 'Onboarding screens', { status: 'blocked', statusReason: 'Copy not approved yet', effectiveProgressPercent: 30, creator: BEN, updatedBy: BEN, icon: { kind: 'builtin', name: 'rocket' } }),
  task('rel', 'design', 'Brand colours', { status: 'done', effectiveProgressPercent: 100, updatedAt: ago(50) }),
  task('rel', 'build', 'Sync engine', { itemId: 'sync', status: 'failed', statusReason: 'API returns 502 on large boards', effectiveProgressPercent: 70, creator: BOT, updatedBy: BOT, icon: { kind: 'builtin', name: 'database' } }),
  task('rel', 'build', 'Offline copy', { status: 'inprogress', effectiveProgressPercent: 85, dueAt: ago(30), creator: BEN }),
  task('rel', 'build', 'Crash reporter', { status: 'todo', effectiveProgressPercent: null, updatedAt: ago(24 * 6), updatedBy: BEN }),
  task('rel', 'build', 'Release checklist', { kind: 'note', updatedAt: ago(10) }),
  task('rel', 'launch', 'Press kit', { status: 'todo', dueAt: ahead(24 * 9), effectiveProgressPercent: 10 }),
  task('rel', 'launch', 'Launch post', { status: 'blocked', statusReason: 'Needs legal sign-off', effectiveProgressPercent: 50, creator: BEN }),
  task('rel', 'launch', 'Old teaser', { status: 'cancelled', effectiveProgressPercent: null }),
];
const WEB = [
  task('web', 'w', 'Pricing page', { status: 'inprogress', effectiveProgressPercent: 45, updatedAt: ago(26) }),
  task('web', 'w', 'Cookie banner', { status: 'done', effectiveProgressPercent: 100, updatedAt: ago(30) }),
  task('web', 'w', 'Search results layout', { status: 'paused', statusReason: 'Design on hold', effectiveProgressPercent: 30, updatedAt: ago(27) }),
];
const OPS = [
  task('ops', 'o', 'Book movers', { status: 'inprogress', effectiveProgressPercent: 50, updatedAt: ago(24 * 5) }),
  task('ops', 'o', 'Label boxes', { status: 'todo', updatedAt: ago(24 * 6) }),
];
const ITEMS = new Map([['rel', REL], ['web', WEB], ['ops', OPS], ['cur', []]]);

const platform = (isDesktop) => ({ isDesktop });
const board = (id) => BOARDS.find((b) => b.boardId === id);
const summaries = homeModel(BOARDS, ITEMS, { now: NOW }).summaries;
const boardRoute = (extra = {}) => ({ level: 'board', boardId: 'rel', tab: 'work', layout: null, category: null, taskId: null, ...extra });

function header(extra = {}) {
  return renderHeader({
    route: boardRoute(),
    mode: 'wide',
    board: board('rel'),
    platform: platform(false),
    base: '/pellam/',
    query: '',
    menu: null,
    layout: 'columns',
    caps: { people: true, report: true, keepActive: true },
    hideClosed: false,
    hasCategories: true,
    connection: { kind: 'online', text: '' },
    needsSignIn: false,
    account: { name: 'Ana Kovač', email: 'ana@evrin.test', signedIn: true },
    moderator: true,
    taskPage: false,
    summaries,
    updatedAt: board('rel').lastChangeAt,
    now: NOW,
    ...extra,
  });
}

const HOME_CONTEXT = { base: '/pellam/', now: NOW, iconSrc: (url) => url, archiveOpen: true, attentionAll: false, mode: 'wide', headerSearch: true };
const home = (context = {}, boards = BOARDS, items = ITEMS) =>
  renderHome(homeModel(boards, items, { now: NOW }), { ...HOME_CONTEXT, ...context });

const WORK_CONTEXT = {
  base: '/pellam/', now: NOW, iconSrc: (url) => url, mode: 'wide', layout: 'columns', layoutParam: null,
  category: null, selectedId: 'contrast', readOnly: false, renameCategory: true, reorder: true, deleteCategory: true,
  canMoveTask: (item) => !item.parentId, menu: null, collapsed: new Set(), opened: new Set(['design']), attentionAll: false,
};
const work = (context = {}, { showCompleted = true, categories = CATEGORIES, items = REL } = {}) =>
  renderWork(workModel(categories, items, { now: NOW, showCompleted }), { ...WORK_CONTEXT, ...context });

const homeHeader = (extra = {}) => header({ route: { level: 'home' }, board: null, updatedAt: null, ...extra });
const STATE = { boards: BOARDS, loadedBoards: new Set(['rel', 'web', 'ops']), itemsByBoard: ITEMS };
const RECT = { top: 12, bottom: 52, left: 760, width: 360 };

export const scenes = [
  { name: 'home-wide', regions: { hdr: homeHeader(), page: home() } },
  { name: 'home-attention-all', regions: { hdr: homeHeader({ platform: platform(true) }), page: home({ attentionAll: true, archiveOpen: false }) } },
  { name: 'home-docked-desktop', mode: 'docked', regions: { hdr: homeHeader({ mode: 'docked', platform: platform(true) }), page: home({ mode: 'docked', headerSearch: false }) } },
  { name: 'home-docked-browser', mode: 'docked', regions: { hdr: homeHeader({ mode: 'docked' }), page: home({ mode: 'docked' }) } },
  { name: 'home-empty', regions: { hdr: homeHeader({ connection: { kind: '', text: '' } }), page: home({}, [], new Map()) } },
  { name: 'header-boards-menu', regions: { hdr: header({ menu: 'boards' }), page: work() } },
  { name: 'header-account-menu', regions: { hdr: header({ menu: 'account', platform: platform(true) }), page: work() } },
  { name: 'header-board-menu', regions: { hdr: header({ menu: 'board', board: { ...board('rel'), keepActive: true } }), page: work({ layout: 'list' }) } },
  {
    name: 'header-variants',
    region: 'page',
    markup: [
      header({ platform: platform(true) }),
      header({ moderator: false, connection: { kind: 'error', text: 'Connection problem' } }),
      header({ board: board('ops'), updatedAt: board('ops').lastChangeAt, hideClosed: true, layout: 'list', caps: { people: false, report: true, keepActive: true } }),
      header({ board: board('cur'), updatedAt: board('cur').lastChangeAt, hasCategories: false, needsSignIn: true, account: { name: '' } }),
      homeHeader({ route: { level: 'settings' }, connection: { kind: 'error', text: 'Offline' } }),
    ].join('<div style="height:16px"></div>'),
  },
  {
    name: 'header-docked-variants',
    mode: 'docked',
    region: 'page',
    markup: [
      header({ mode: 'docked', platform: platform(true) }),
      header({ mode: 'docked', hideClosed: true }),
      header({ mode: 'docked', platform: platform(true), route: { level: 'settings' }, board: null }),
      header({ mode: 'docked', platform: platform(true), taskPage: true, route: boardRoute({ taskId: 'sync' }) }),
    ].join('<div style="height:16px"></div>'),
  },
  {
    name: 'search-results',
    regions: {
      hdr: homeHeader({ query: 're' }),
      page: home(),
      overlay: renderSearchResults(searchResults(STATE, 're'), { query: 're', rect: RECT, iconSrc: (url) => url }),
    },
  },
  {
    name: 'search-nothing',
    regions: { hdr: homeHeader({ query: 'zebra' }), page: home(), overlay: renderSearchResults([], { query: 'zebra', rect: RECT }) },
  },
  { name: 'work-columns', regions: { hdr: header(), page: work() } },
  { name: 'work-columns-menu', regions: { hdr: header(), page: work({ menu: 'cat:build', category: 'build', attentionAll: true }) } },
  { name: 'work-list', regions: { hdr: header({ layout: 'list' }), page: work({ layout: 'list', collapsed: new Set(['launch']) }) } },
  { name: 'work-list-hidden', regions: { hdr: header({ layout: 'list', hideClosed: true }), page: work({ layout: 'list', menu: 'cat:design' }, { showCompleted: false }) } },
  { name: 'work-docked', mode: 'docked', regions: { hdr: header({ mode: 'docked', platform: platform(true) }), page: work({ mode: 'docked', canMoveTask: undefined, opened: new Set(['design', 'build']) }) } },
  { name: 'work-docked-all', mode: 'docked', regions: { hdr: header({ mode: 'docked' }), page: work({ mode: 'docked', canMoveTask: undefined, attentionAll: true, menu: 'cat:design' }) } },
  { name: 'work-empty-board', regions: { hdr: header({ hasCategories: false }), page: work({}, { categories: [], items: [] }) } },
  {
    name: 'work-read-only',
    regions: {
      hdr: header({ board: board('old'), moderator: false }),
      page: work({ readOnly: true, renameCategory: false, reorder: false, deleteCategory: false, canMoveTask: undefined, selectedId: null }),
    },
  },
];

