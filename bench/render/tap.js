// A pass-through in front of the suite server that notes when each request line reached it, on
// the wall clock, so that a poll the page started by itself (its timer) can be timed from its
// first read without asking the page anything. Every byte goes through unchanged, on loopback,
// for both sides alike.
import net from 'node:net';

const REQUEST_LINE = /(GET|POST|PATCH|PUT|DELETE) (\/\S*) HTTP\/1\.[01]\r\n/g;

export async function startTap(serverPort) {
  const seen = [];
  const sockets = new Set();
  const tap = net.createServer((client) => {
    const upstream = net.connect(serverPort, '127.0.0.1');
    sockets.add(client);
    sockets.add(upstream);
    client.on('data', (chunk) => {
      const at = Date.now();
      const text = chunk.toString('latin1');
      for (const found of text.matchAll(REQUEST_LINE)) seen.push({ at, method: found[1], path: found[2] });
      upstream.write(chunk);
    });
    upstream.on('data', (chunk) => client.write(chunk));
    const end = () => {
      client.destroy();
      upstream.destroy();
      sockets.delete(client);
      sockets.delete(upstream);
    };
    client.on('close', end);
    upstream.on('close', end);
    client.on('error', end);
    upstream.on('error', end);
  });
  await new Promise((done) => tap.listen(0, '127.0.0.1', done));
  return {
    url: `http://127.0.0.1:${tap.address().port}`,
    /** Requests noted since `since` (wall-clock ms): { at, method, path }. */
    since: (since) => seen.filter((entry) => entry.at >= since),
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((done) => tap.close(() => done()));
    },
  };
}

/**
 * When the poll pass that first read `itemsPath` after `after` began: the board list's read that
 * opened that pass (the pass reads the board list, the categories, then each board's tasks).
 */
export function passStart(entries, after, itemsPath) {
  const items = entries.find((entry) => entry.at >= after && entry.method === 'GET' && entry.path.startsWith(itemsPath));
  if (!items) return null;
  let start = null;
  for (const entry of entries) {
    if (entry.at > items.at) break;
    if (entry.method === 'GET' && /\/boards\/\?includeArchived=1/.test(entry.path)) start = entry.at;
  }
  return start;
}
