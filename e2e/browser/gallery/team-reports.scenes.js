// The two moderator pages, Team and Reports, drawn through the real renderers and models from
// one small release board: accounts with display overrides, a former member, a report with a
// stretch where nothing was recorded, and the states both pages can be in.
import { teamModel } from '../../../app/page/model/people.js';
import { reportModel } from '../../../app/page/model/report.js';
import { renderHeader } from '../../../app/page/views/frame.js';
import { renderTeam, renderTeamState } from '../../../app/page/views/team.js';
import { renderReports, renderReportState } from '../../../app/page/views/reports.js';

const NOW = '2026-12-15T12:00:00Z';
const HOUR = 3600000;
const DAY = 24 * HOUR;
const ago = (hours) => new Date(Date.parse(NOW) - hours * HOUR).toISOString();
const ahead = (hours) => new Date(Date.parse(NOW) + hours * HOUR).toISOString();
const dayText = (days) => new Date(Date.parse('2026-12-15T00:00:00Z') - days * DAY).toISOString().slice(0, 10);

const BOARD = { boardId: 'rel', title: 'Autumn release', memberRole: 'moderator', lastChangeAt: ago(0.3) };
const CATEGORIES = { design: 'Design', build: 'Build', launch: 'Launch' };

const ANA = { accountId: '1', account: 'Ana Kovač' };
const BEN = { accountId: '2', account: 'Ben Ortiz' };
const CHLOE = { accountId: '3', account: 'Chloé Martin' };
const DEV = { accountId: '7', account: 'Dev Patel' };
const as = (who, override) => ({ ...who, override });

const PEOPLE = [
  { ...ANA, role: 'moderator', lastActivityAt: ago(0.3), overrides: [] },
  { ...BEN, role: 'member', lastActivityAt: ago(5), overrides: [{ name: 'release-bot', lastActivityAt: ago(0.8) }, { name: 'triage-bot', lastActivityAt: ago(30) }] },
  { ...CHLOE, role: 'member', lastActivityAt: ago(24 * 4), overrides: [{ name: 'docs-helper', lastActivityAt: ago(24 * 4) }] },
];

let serial = 0;
const task = (categoryId, title, status, creator, extra = {}) => {
  serial += 1;
  return {
    itemId: `t${serial}`, boardId: 'rel', categoryId, kind: 'task', parentId: null, titleMarkdown: title, status,
    effectiveProgressPercent: status === 'done' ? 100 : 0, creator, updatedAt: ago(3), ...extra,
  };
};

const ITEMS = [
  task('design', 'Final icon set', 'inprogress', ANA, { effectiveProgressPercent: 60, icon: { kind: 'builtin', name: 'image' } }),
  task('design', 'Dark theme review', 'done', BEN),
  task('design', 'Contrast fixes', 'inprogress', as(BEN, 'release-bot'), { effectiveProgressPercent: 40, dueAt: ago(30) }),
  task('design', 'Onboarding screens', 'blocked', BEN, { effectiveProgressPercent: 30, icon: { kind: 'builtin', name: 'rocket' } }),
  task('design', 'Brand colours', 'done', ANA),
  task('build', 'Sync engine', 'failed', as(BEN, 'release-bot'), { effectiveProgressPercent: 70, icon: { kind: 'builtin', name: 'database' }, dueAt: ago(24 * 6) }),
  task('build', 'Offline copy', 'inprogress', BEN, { effectiveProgressPercent: 85, dueAt: ago(24 * 2 + 5) }),
  task('build', 'Crash reporter', 'todo', as(BEN, 'triage-bot')),
  task('build', 'Flaky upload test', 'done', as(BEN, 'triage-bot')),
  task('build', 'Migration script', 'paused', CHLOE, { effectiveProgressPercent: 20 }),
  task('launch', 'Press kit', 'todo', as(CHLOE, 'docs-helper'), { dueAt: ahead(24 * 9), effectiveProgressPercent: 10 }),
  task('launch', 'Launch post', 'blocked', ANA, { effectiveProgressPercent: 50 }),
  task('launch', 'Old teaser', 'cancelled', CHLOE),
  task('launch', 'Release notes', 'done', as(CHLOE, 'docs-helper')),
  task('launch', 'Store listing', 'skipped', ANA),
  // Dev has left the board but still has work on it.
  task('launch', 'Partner outreach', 'inprogress', DEV, { effectiveProgressPercent: 25 }),
  task('launch', 'Regional pricing', 'done', DEV),
  { itemId: 'n1', boardId: 'rel', categoryId: 'launch', kind: 'note', titleMarkdown: 'Launch checklist', creator: ANA },
];

const EVENTS = [
  { at: ago(0.3), action: 'status', detail: { to: 'inprogress' }, actor: ANA, itemTitle: 'Final icon set' },
  { at: ago(0.8), action: 'status', detail: { to: 'failed' }, actor: as(BEN, 'release-bot'), itemTitle: 'Sync engine' },
  { at: ago(5), action: 'description', actor: BEN, itemTitle: 'Offline copy' },
  { at: ago(30), action: 'created', actor: as(BEN, 'triage-bot'), itemTitle: 'Crash reporter' },
  { at: ago(24 * 4), action: 'due', actor: as(CHLOE, 'docs-helper'), itemTitle: 'Press kit' },
];

const TEAM = teamModel(PEOPLE, ITEMS);
const team = (context = {}, model = TEAM) =>
  renderTeam(model, { board: BOARD, now: NOW, query: '', collapsed: new Set(), selected: null, events: EVENTS, ...context });

// Eight weeks of samples with a ten-day stretch where nothing was recorded.
function sample(days, percent, total, done) {
  return { date: dayText(days), progressPercent: percent, total, done };
}
const REPORT = {
  from: dayText(55),
  to: dayText(0),
  samples: [
    sample(55, 12, 14, 2), sample(52, 15, 14, 2), sample(48, 18, 15, 3), sample(44, 22, 15, 3), sample(41, 25, 16, 4),
    sample(37, 29, 16, 4), sample(34, 31, 16, 5),
    // Nothing from here for ten days: the line stops.
    sample(23, 38, 17, 5), sample(20, 41, 17, 6), sample(16, 43, 17, 6), sample(13, 47, 18, 7), sample(9, 50, 18, 7),
    sample(6, 53, 18, 8), sample(2, 56, 18, 8), sample(0, 57, 18, 8),
  ],
  completions: [
    { weekStart: '2026-10-26', count: 1 }, { weekStart: '2026-11-02', count: 2 }, { weekStart: '2026-11-09', count: 0 },
    { weekStart: '2026-11-16', count: 3 }, { weekStart: '2026-11-30', count: 5 }, { weekStart: '2026-12-07', count: 2 },
    { weekStart: '2026-12-14', count: 1 },
  ],
};
const TWELVE = {
  from: dayText(83),
  to: dayText(0),
  samples: REPORT.samples,
  completions: [...REPORT.completions, { weekStart: '2026-09-28', count: 4 }, { weekStart: '2026-10-05', count: 6 }, { weekStart: '2026-10-19', count: 2 }],
};
const EMPTY = { from: dayText(27), to: dayText(0), samples: [], completions: [] };

const reportOf = (report = REPORT, items = ITEMS) =>
  reportModel(report, items, { now: NOW, categoryName: (id) => CATEGORIES[id] ?? '' });
const reports = (context = {}, model = reportOf()) =>
  renderReports(model, { base: '/pellam/', now: NOW, iconSrc: (url) => url, mode: 'wide', board: BOARD, weeks: 8, ...context });

function header(tab, mode = 'wide') {
  return renderHeader({
    route: { level: 'board', boardId: 'rel', tab, layout: null, category: null, taskId: null },
    mode,
    board: BOARD,
    platform: { isDesktop: false },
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
    summaries: [],
    updatedAt: BOARD.lastChangeAt,
    now: NOW,
  });
}

const gap = '<div style="height:16px"></div>';
const STATES = ['forbidden', 'unavailable', 'error', 'loading'];

export const scenes = [
  { name: 'team-wide', regions: { hdr: header('team'), page: team({ selected: 'o:2:release-bot' }) } },
  { name: 'team-folded', region: 'page', markup: team({ collapsed: new Set(['a:2']), selected: 'a:2' }) },
  { name: 'team-search', region: 'page', markup: team({ query: 'bot' }) },
  { name: 'team-no-match', region: 'page', markup: team({ query: 'zed' }) },
  { name: 'team-docked', mode: 'docked', regions: { hdr: header('team', 'docked'), page: team({ selected: 'a:7' }) } },
  { name: 'reports-wide', regions: { hdr: header('reports'), page: reports() } },
  { name: 'reports-twelve-weeks', region: 'page', markup: reports({ weeks: 12 }, reportOf(TWELVE)) },
  { name: 'reports-no-data', region: 'page', markup: reports({ weeks: 4 }, reportOf(EMPTY, [])) },
  { name: 'reports-docked', mode: 'docked', regions: { hdr: header('reports', 'docked'), page: reports({ mode: 'docked', weeks: 12 }, reportOf(TWELVE)) } },
  { name: 'team-reports-states', region: 'page', markup: [...STATES.map((kind) => renderTeamState(kind, BOARD)), ...STATES.map((kind) => renderReportState(kind, BOARD))].join(gap) },
];
