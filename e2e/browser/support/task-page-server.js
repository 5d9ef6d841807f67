// A loopback static server for the task controller's test page: the page's own files at the
// root and the test pages under /test/, HTML under the page's Content-Security-Policy.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './static-server.js';

const TEST_ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', 'pages');

/** Resolves to { origin, close() }. */
export function startTaskPageServer() {
  return startStaticServer({ mounts: [{ prefix: '/test/', dir: TEST_ROOT }] });
}
