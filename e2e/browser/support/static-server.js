// One loopback static server for the browser tests that load the page's own files without the
// suite server: the page folder at the root, test pages mounted beside it, and pages made on the
// fly. HTML goes out under the page's Content-Security-Policy, so what a test loads runs as the
// page would, and nothing is cached between loads.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const PAGE_ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'app', 'page');

// The policy the page is served under (the suite server's, which the desktop host's matches
// for everything a test page uses).
export const PAGE_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
  + "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
  + "base-uri 'self'; form-action 'self'; frame-ancestors 'none'";

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

/**
 * The file a request's path names: below the folder of the first mount whose prefix starts the
 * path, else below the page folder. Null for a path that is not well formed, climbs out of its
 * folder, or reaches into a `tests` folder (the page's module tests are no part of the page).
 */
export function fileFor(rawPath, mounts = []) {
  let path;
  try {
    path = decodeURIComponent(rawPath);
  } catch {
    return null;
  }
  if (!path.startsWith('/') || path.includes('\0')) return null;
  const mount = mounts.find((entry) => path.startsWith(entry.prefix)) ?? { prefix: '/', dir: PAGE_ROOT };
  const root = normalize(mount.dir);
  const file = normalize(join(root, path.slice(mount.prefix.length)));
  if (!file.startsWith(root + sep)) return null;
  return file.slice(root.length).split(sep).includes('tests') ? null : file;
}

function headersFor(type) {
  const headers = { 'content-type': type, 'cache-control': 'no-store' };
  if (type.startsWith('text/html')) headers['content-security-policy'] = PAGE_POLICY;
  return headers;
}

/**
 * Serves the page folder, `mounts` ([{ prefix: '/_shell/', dir }], the prefix ending in a
 * slash) and `pages` (a path to a function answering that page's HTML). Resolves to
 * { origin, close() }.
 */
export async function startStaticServer({ mounts = [], pages = {} } = {}) {
  const server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url, 'http://localhost');
    const made = Object.hasOwn(pages, pathname) ? pages[pathname] : null;
    if (made) {
      response.writeHead(200, headersFor(TYPES['.html'])).end(made());
      return;
    }
    const file = fileFor(pathname, mounts);
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, headersFor(TYPES[extname(file)] ?? 'application/octet-stream')).end(body);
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
