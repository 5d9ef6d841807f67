// A loopback static server for the task controller's test page: the page's own files at the
// root and the test pages under /test/, HTML under the page's Content-Security-Policy.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PAGE_POLICY } from './gallery.js';

const HERE = dirname(fileURLToPath(import.meta.url));
const PAGE_ROOT = join(HERE, '..', '..', '..', 'app', 'page');
const TEST_ROOT = join(HERE, '..', 'pages');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
};

function fileFor(path) {
  const [root, rest] = path.startsWith('/test/') ? [TEST_ROOT, path.slice('/test/'.length)] : [PAGE_ROOT, path.slice(1)];
  const file = normalize(join(root, rest));
  return file.startsWith(root + sep) ? file : null;
}

/** Resolves to { origin, close() }. */
export async function startTaskPageServer() {
  const server = createServer(async (request, response) => {
    const file = fileFor(decodeURIComponent(new URL(request.url, 'http://localhost').pathname));
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      const type = TYPES[extname(file)] ?? 'application/octet-stream';
      const headers = { 'content-type': type, 'cache-control': 'no-store' };
      if (type.startsWith('text/html')) headers['content-security-policy'] = PAGE_POLICY;
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
