// Serves the page folder with the title bar and context menu test pages beside it, on loopback
// and under the page's own Content-Security-Policy, so the suite's shell scripts run in Chromium
// exactly as the page loads them.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PAGE_POLICY, PAGE_ROOT } from './gallery.js';

const PAGES = join(dirname(fileURLToPath(import.meta.url)), '..', 'pages', 'shell');
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
};

function fileFor(path) {
  const [base, under] = path.startsWith('/_shell/') ? [PAGES, path.slice('/_shell/'.length)] : [PAGE_ROOT, path];
  const file = normalize(join(base, under));
  return file.startsWith(base + sep) && !file.slice(base.length).split(sep).includes('tests') ? file : null;
}

/** Resolves to { url(name), close() }: url('context-menu.html') is that test page's address. */
export async function startShellPages() {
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
  const { port } = server.address();
  return {
    url: (name) => `http://127.0.0.1:${port}/_shell/${name}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
