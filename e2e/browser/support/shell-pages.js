// Serves the page folder with the title bar and context menu test pages beside it, on loopback
// and under the page's own Content-Security-Policy, so the suite's shell scripts run in Chromium
// exactly as the page loads them.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStaticServer } from './static-server.js';

const PAGES = join(dirname(fileURLToPath(import.meta.url)), '..', 'pages', 'shell');

/** Resolves to { url(name), close() }: url('context-menu.html') is that test page's address. */
export async function startShellPages() {
  const server = await startStaticServer({ mounts: [{ prefix: '/_shell/', dir: PAGES }] });
  return { url: (name) => `${server.origin}/_shell/${name}`, close: server.close };
}
