// The loopback file server behind the gallery, the shell pages and the task page: what it hands
// out, under which headers, and what it refuses, asked with raw paths as any client may send them.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { PAGE_POLICY, startStaticServer } from './support/static-server.js';
import { startAndStop } from '../support/hooks.js';

const PAGES = join(dirname(fileURLToPath(import.meta.url)), 'pages');

// A GET with the path sent exactly as written (fetch would tidy "..").
function get(origin, path) {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const outgoing = request({ hostname, port, path, method: 'GET' }, (answer) => {
      const chunks = [];
      answer.on('data', (chunk) => chunks.push(chunk));
      answer.on('end', () => resolve({ status: answer.statusCode, headers: answer.headers, body: Buffer.concat(chunks).toString('utf8') }));
    });
    outgoing.on('error', reject);
    outgoing.end();
  });
}

describe('the loopback file server of the browser tests', () => {
  let server;

  startAndStop(async () => {
    server = await startStaticServer({
      mounts: [{ prefix: '/test/', dir: PAGES }],
      pages: { '/made.html': () => '<!doctype html><title>made</title>' },
    });
  }, async () => {
    await server?.close();
  });

  const cases = [
    { path: '/index.html', status: 200, type: /^text\/html/, policy: true, body: /<html/ },
    { path: '/core.js?v=1', status: 200, type: /^text\/javascript/, policy: false },
    { path: '/views.css', status: 200, type: /^text\/css/, policy: false },
    { path: '/mark.svg', status: 200, type: /^image\/svg\+xml/, policy: false },
    { path: '/test/tasks.html', status: 200, type: /^text\/html/, policy: true, body: /tasks-page\.js/ },
    { path: '/made.html', status: 200, type: /^text\/html/, policy: true, body: /<title>made<\/title>/ },
    { what: 'a page made on the fly is that path only', path: '/made.html/x', status: 404 },
    { what: 'a missing file', path: '/nothing-here.js', status: 404 },
    { what: 'the page folder itself', path: '/', status: 404 },
    { what: "the page's module tests", path: '/tests/core.test.js', status: 404 },
    { what: 'climbing out of the page folder', path: '/../../package.json', status: 404 },
    { what: 'climbing out, percent-encoded', path: '/%2e%2e/%2e%2e/package.json', status: 404 },
    { what: 'climbing out of a mount into the page folder', path: '/test/../../../app/page/index.html', status: 404 },
    { what: 'a slash encoded into a name', path: '/views%2f..%2f..%2f..%2fpackage.json', status: 404 },
    { what: 'a broken escape is refused, not a crash', path: '/%E0%A4%A.js', status: 404 },
    { what: 'a NUL byte', path: '/core.js%00.html', status: 404 },
  ];
  for (const c of cases) {
    it(c.what ?? `serves ${c.path}`, async () => {
      const answer = await get(server.origin, c.path);
      assert.equal(answer.status, c.status);
      if (c.status !== 200) return;
      assert.match(answer.headers['content-type'], c.type);
      assert.equal(answer.headers['cache-control'], 'no-store');
      assert.equal(answer.headers['content-security-policy'], c.policy ? PAGE_POLICY : undefined);
      if (c.body) assert.match(answer.body, c.body);
    });
  }

  it('still answers after the refusals', async () => {
    assert.equal((await get(server.origin, '/core.js')).status, 200);
  });
});
