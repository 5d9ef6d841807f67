// Fills a fresh suite server over its HTTP API, the way the page writes: boards, one category
// each, and plain tasks spread over the statuses. A few writes run at once so a large seed
// does not take longer than the figures it is for.

const STATUSES = ['notstarted', 'inprogress', 'blocked', 'paused', 'done'];

export async function send(session, method, path, body) {
  const answer = await session.fetch(path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`${method} ${path} answered ${answer.status}: ${text.slice(0, 300)}`);
  return text ? JSON.parse(text) : null;
}

const listOf = (body, key) => (Array.isArray(body) ? body : body?.[key] ?? []);

async function inParallel(count, width, work) {
  let next = 0;
  const runners = Array.from({ length: Math.min(width, count) }, async () => {
    while (next < count) {
      const at = next++;
      await work(at);
    }
  });
  await Promise.all(runners);
}

/** Resolves to [{ boardId, categoryId, itemIds }]. */
export async function seedBoards(session, { boards, items, prefix = 'Bench board', width = 4, onProgress } = {}) {
  const made = [];
  for (let b = 0; b < boards; b += 1) {
    const board = await send(session, 'POST', '/api/pellam/boards/', { title: `${prefix} ${b + 1}` });
    const boardId = String(board.boardId);
    await send(session, 'POST', '/api/pellam/categories/', { boardId, name: 'Work' });
    const category = listOf(await send(session, 'GET', '/api/pellam/categories/'), 'categories')
      .find((c) => String(c.boardId) === boardId);
    made.push({ boardId, categoryId: category.categoryId, itemIds: [] });
  }
  const total = boards * items;
  let done = 0;
  await inParallel(total, width, async (at) => {
    const target = made[at % boards];
    const created = await send(session, 'POST', '/api/pellam/items/', {
      boardId: target.boardId,
      categoryId: target.categoryId,
      parentId: null,
      titleMarkdown: `Task ${at + 1} of the benchmark`,
    });
    const item = created?.item ?? created;
    target.itemIds.push(String(item.itemId));
    // One task in ten gets another status: enough for every column, few extra writes.
    const status = at % 10 === 0 ? STATUSES[(at / 10) % STATUSES.length] : 'notstarted';
    if (status !== 'notstarted') {
      await send(session, 'PATCH', `/api/pellam/items/${item.itemId}/`, {
        expectedVersions: item.fieldVersions ?? {},
        changes: { status },
      }).catch(() => {});
    }
    done += 1;
    if (onProgress && done % 500 === 0) onProgress(done, total);
  });
  return made;
}
