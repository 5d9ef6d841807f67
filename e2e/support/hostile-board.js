// A board whose every text a person can type is a script-injection vector: built over the API
// with one account's web session, the way the page itself would write it, so each text is
// stored exactly as typed and comes back to the page from the server.
import { MARKER, XSS_CORPUS, vector } from './xss-corpus.js';

// A 1×1 transparent PNG, so an image upload passes the server's format check.
const PNG_1X1 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

async function send(session, method, path, body, actor) {
  const headers = { 'Content-Type': 'application/json' };
  if (actor) headers['X-Pellam-Actor'] = actor;
  const answer = await session.fetch(path, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`${method} ${path} answered ${answer.status}: ${text}`);
  return text ? JSON.parse(text) : null;
}

const listOf = (body, key) => (Array.isArray(body) ? body : body?.[key] ?? []);

/**
 * Creates the board and fills it. Resolves to { boardId, title, taskTitles (the top-level
 * tasks), subtaskTitle, categoryNames, iconId }.
 * `titleAt` picks the board title's vector, so a second board can carry another one.
 */
export async function seedHostileBoard(session, { titleAt = 0 } = {}) {
  // A board title is at most 120 characters; every vector is shorter.
  const title = vector(titleAt);
  const board = await send(session, 'POST', '/api/pellam/boards/', {
    title,
    description: vector(titleAt + 1),
  });
  const boardId = String(board.boardId);

  const categoryNames = [vector(2), vector(3), vector(11)];
  for (const name of categoryNames) {
    await send(session, 'POST', '/api/pellam/categories/', { boardId, name });
  }
  const categories = listOf(await send(session, 'GET', '/api/pellam/categories/'), 'categories')
    .filter((category) => String(category.boardId) === boardId);
  const hostile = categories.filter((category) => categoryNames.includes(category.name));
  if (hostile.length !== categoryNames.length) throw new Error('The hostile categories were not all created');

  const icon = await send(session, 'POST', '/api/pellam/icons/', {
    filename: `${vector(12)}.png`,
    data: PNG_1X1,
  });

  const statuses = ['blocked', 'inprogress', 'paused', 'failed'];
  const taskTitles = [];
  let subtaskTitle = null;
  let parentId = null;
  for (let at = 0; at < XSS_CORPUS.length; at += 1) {
    // A subtask lives in its parent's category.
    const category = hostile[at === 1 ? 0 : at % hostile.length];
    const actor = vector(at + 5);
    const titleMarkdown = vector(at);
    const body = { boardId, categoryId: category.categoryId, parentId: null, titleMarkdown };
    if (at === 0) body.iconId = icon.iconId;
    // One subtask, so the task tree's own markup meets a vector too.
    if (at === 1) body.parentId = parentId;
    if (at === 2) body.kind = 'note';
    const created = await send(session, 'POST', '/api/pellam/items/', body, actor);
    const item = created?.item ?? created;
    if (at === 0) parentId = item.itemId;
    if (at === 1) subtaskTitle = titleMarkdown;
    else if (at !== 2) taskTitles.push(titleMarkdown);
    const changes = { descriptionMarkdown: vector(at + 3) };
    if (at !== 2) Object.assign(changes, { status: statuses[at % statuses.length], statusReason: vector(at + 7) });
    await send(session, 'PATCH', `/api/pellam/items/${item.itemId}/`, {
      expectedVersions: item.fieldVersions ?? {},
      changes,
    }, actor);
  }
  return { boardId, title, taskTitles, subtaskTitle, categoryNames, iconId: String(icon.iconId) };
}

/** What a vector left behind in the page: the marker, or a changed title. */
export async function injectedRuns(page) {
  return page.evaluate((marker) => ({
    marker: window[marker] ?? null,
    title: document.title,
  }), MARKER);
}
