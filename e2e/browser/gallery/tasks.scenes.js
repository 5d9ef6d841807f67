// The task inspector (wide panel and docked page), every dialog kind and the icon picker, drawn
// through the real renderers.
import { renderInspector, renderInspectorPage, renderMissingTask } from '../../../app/page/views/inspector.js';
import { renderDialog } from '../../../app/page/views/dialogs.js';
import { deleteText, moveText } from '../../../app/page/views/dialog-texts.js';
import { capabilities } from '../../../app/page/model/server.js';

const NOW = Date.parse('2026-10-28T17:00:00Z');
const ago = (minutes) => new Date(NOW - minutes * 60000).toISOString();
const BOARD = { boardId: 'b1', title: 'Autumn release', memberRole: 'moderator', lastChangeAt: ago(5) };
const CATEGORY = { categoryId: 'c1', boardId: 'b1', name: 'Launch plan', position: 0 };
const caps = capabilities([BOARD]);

// Small pictures as data addresses, the way the desktop icon cache hands them to image elements.
const picture = (fill, mark) => `data:image/svg+xml,${encodeURIComponent(
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 40"><rect width="40" height="40" rx="9" fill="${fill}"/>`
  + `<path d="${mark}" fill="none" stroke="white" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round"/></svg>`)}`;
const RECENT = [
  { iconId: 'i1', url: picture('#1565e6', 'M11 21l6 6 12-14') },
  { iconId: 'i2', url: picture('#ee4b17', 'M20 10v14M20 30v1') },
  { iconId: 'i3', url: picture('#1a9f4b', 'M12 28l8-16 8 16z') },
  { iconId: 'i4', url: picture('#9333ea', 'M13 13h14v14H13z') },
];

const task = (overrides = {}) => ({
  itemId: 't1', boardId: 'b1', categoryId: 'c1', parentId: null, kind: 'task',
  titleMarkdown: 'Prepare the release notes', descriptionMarkdown: 'Collect the changes from every team and write them up for the customer newsletter.',
  status: 'inprogress', statusReason: '', percentComplete: 40, effectiveProgressPercent: 40, priority: 3,
  dueAt: '2026-10-30T16:00:00Z', flagged: true, icon: { kind: 'builtin', name: 'rocket' }, evrinListLinked: false,
  creator: { account: 'Ana Kovač', override: 'release-bot', accountId: '1' }, updatedAt: ago(42), entityRevision: 3,
  fieldVersions: {}, ...overrides,
});

const children = [
  task({ itemId: 't2', parentId: 't1', titleMarkdown: 'Draft the summary', status: 'done', percentComplete: 100, effectiveProgressPercent: 100, icon: null }),
  task({ itemId: 't3', parentId: 't1', titleMarkdown: 'Screenshots of the new board view', status: 'blocked', percentComplete: null, effectiveProgressPercent: 20, icon: null }),
  task({ itemId: 't4', parentId: 't1', kind: 'note', titleMarkdown: 'Tone of voice guide', icon: null }),
];

const events = [
  { at: ago(42), action: 'status', detail: { to: 'inprogress' }, actor: { account: 'Ana Kovač', override: 'release-bot' } },
  { at: ago(180), action: 'due', actor: { account: 'Jonas Berg', override: '' } },
  { at: ago(60 * 26), action: 'linked', source: 'evrinList' },
  { at: ago(60 * 50), action: 'created', actor: { account: 'Ana Kovač', override: '' } },
];

function model(overrides = {}) {
  const item = overrides.item || task();
  return {
    item, board: BOARD, items: [item, ...children], category: CATEGORY, children,
    values: {
      titleMarkdown: item.titleMarkdown, descriptionMarkdown: item.descriptionMarkdown, status: item.status,
      statusReason: item.statusReason, percentComplete: item.percentComplete ?? '', priority: item.priority,
      dueAt: '2026-10-30T16:00', flagged: item.flagged,
    },
    dirty: false, stale: false, conflict: null, readOnly: false, canManage: true,
    activity: { key: 'k', loading: false, events, error: false, missing: false },
    caps, now: NOW, ...overrides,
  };
}
const ctx = (overrides = {}) => ({ base: '/pellam/', iconSrc: (url) => url, menu: null, layoutParam: null, category: null, mode: 'wide', caps, ...overrides });

const backdrop = `<div style="padding:24px"><div class="card card-empty"><h2>Autumn release</h2><p class="muted">The board sits under the task panel.</p></div></div>`;

const addDialog = (overrides = {}) => ({
  kind: 'add-task', error: '', busy: false, boardId: 'b1', source: 'new', title: '', categoryId: 'c1', parentId: '',
  parentLocked: false, subtask: false,
  categories: [{ categoryId: 'c1', name: 'Launch plan' }, { categoryId: 'c2', name: 'Website' }],
  parents: [{ itemId: 't1', title: 'Prepare the release notes', depth: 0 }, { itemId: 't3', title: 'Screenshots of the new board view', depth: 1 }],
  candidates: null, todoId: '', icon: { kind: 'builtin', name: 'rocket' }, pickerOpen: false,
  picker: { recent: RECENT, busy: false, error: '' }, ...overrides,
});
const dialog = (state) => renderDialog({ error: '', busy: false, ...state }, { iconSrc: (url) => url, caps });
const items = [task(), ...children];

export const scenes = [
  { name: 'inspector-wide', regions: { page: backdrop, 'inspector-host': renderInspector(model({ dirty: true }), ctx()) } },
  {
    name: 'inspector-wide-conflict-menu',
    regions: {
      page: backdrop,
      'inspector-host': renderInspector(model({ conflict: { fields: ['Status', 'Due date'], now: ['Blocked, waiting for legal', 'due 31 Oct 2026, 12:00'] }, dirty: true }), ctx({ menu: 'status' })),
    },
  },
  {
    // The other side's notes, shown open as a person sees them after pressing "Show their version".
    name: 'inspector-wide-notes-conflict',
    regions: {
      page: backdrop,
      'inspector-host': renderInspector(model({
        conflict: { fields: ['Title', 'Notes'], now: ['title "Release notes, final"', 'the notes were edited'],
          theirNotes: 'Collect the changes from every team.\nLegal has to read the licence section before Friday.' },
        dirty: true,
      }), ctx()).replace('<details class="conflict-theirs">', '<details class="conflict-theirs" open>'),
    },
  },
  {
    name: 'inspector-wide-note-archived',
    regions: {
      page: backdrop,
      'inspector-host': renderInspector(model({ item: task({ kind: 'note', titleMarkdown: 'Tone of voice guide', icon: null }), readOnly: true, children: [], activity: { key: 'k', loading: true, events: [] } }), ctx()),
    },
  },
  { name: 'inspector-docked', mode: 'docked', markup: renderInspectorPage(model({ stale: true }), ctx({ mode: 'docked', menu: 'task-more' })) },
  { name: 'inspector-missing', regions: { page: backdrop, 'inspector-host': renderMissingTask(ctx()) } },
  { name: 'dialog-new-board', region: 'overlay', markup: dialog({ kind: 'new-board' }) },
  { name: 'dialog-add-task', region: 'overlay', markup: dialog(addDialog()) },
  { name: 'dialog-add-task-picker', region: 'overlay', markup: dialog(addDialog({ pickerOpen: true, icon: { kind: 'image', iconId: 'i1', url: RECENT[0].url } })) },
  { name: 'dialog-add-from-list', region: 'overlay', markup: dialog(addDialog({ source: 'evrin', candidates: [{ todoId: 4, title: 'Book the venue' }, { todoId: 7, title: 'Order badges', completed: true }], todoId: 4 })) },
  { name: 'dialog-add-subtask', region: 'overlay', markup: dialog(addDialog({ subtask: true, parentLocked: true, parentId: 't1', icon: null, error: 'Give the task a title' })) },
  { name: 'dialog-link', region: 'overlay', markup: dialog({ kind: 'link-evrin', itemId: 't1', candidates: [{ todoId: 4, title: 'Book the venue' }], todoId: 4 }) },
  {
    name: 'dialog-move',
    region: 'overlay',
    markup: dialog({ kind: 'move', itemId: 't1', currentBoardId: 'b1', boards: [{ boardId: 'b1', title: 'Autumn release' }, { boardId: 'b2', title: 'Website refresh' }], boardId: 'b2', categories: [{ categoryId: 'c9', name: 'Inbox' }], categoryId: 'c9', copy: moveText(task(), items) }),
  },
  { name: 'dialog-delete', region: 'overlay', markup: dialog({ kind: 'delete', itemId: 't1', copy: deleteText(task(), [...items, task({ itemId: 't5', parentId: 't3', evrinListLinked: true })]) }) },
  { name: 'dialog-new-category', region: 'overlay', markup: dialog({ kind: 'new-category', boardId: 'b1', error: 'This board already has a category named “Website”.' }) },
  { name: 'dialog-rename-category', region: 'overlay', markup: dialog({ kind: 'rename-category', boardId: 'b1', categoryId: 'c1', name: 'Launch plan' }) },
  {
    name: 'dialog-delete-category-filled',
    region: 'overlay',
    markup: dialog({ kind: 'delete-category', boardId: 'b1', categoryId: 'c1', name: 'Launch plan', taskCount: 3, noteCount: 1, others: [{ categoryId: 'c2', name: 'Website' }, { categoryId: 'c3', name: 'Support' }], moveTo: 'c2', error: 'Work was added to this category since you opened this. Choose where it goes.' }),
  },
  { name: 'dialog-delete-category-empty', region: 'overlay', markup: dialog({ kind: 'delete-category', boardId: 'b1', categoryId: 'c3', name: 'Support', taskCount: 0, noteCount: 0, others: [], moveTo: '' }) },
  { name: 'dialog-rename-board', region: 'overlay', markup: dialog({ kind: 'rename-board', boardId: 'b1', title: 'Autumn release' }) },
  { name: 'dialog-archive-board', region: 'overlay', markup: dialog({ kind: 'archive-board', boardId: 'b1', title: 'Autumn release' }) },
  { name: 'dialog-icon-picker', region: 'overlay', markup: dialog({ kind: 'icon', itemId: 't1', recent: RECENT, current: { kind: 'builtin', name: 'rocket' } }) },
  { name: 'dialog-icon-picker-busy', region: 'overlay', markup: dialog({ kind: 'icon', itemId: 't1', recent: [], busy: true, current: null, error: 'That SVG is too large. SVG icons can be up to 256 KiB.' }) },
];
