// Starts the local suite server for a test, on a free loopback port with a fresh database,
// and signs in to it the ways the client does: a web session, or a device token.
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const START_LIMIT_MS = 15000;

export function serverBinary() {
  return process.env.EVRIN_SUITE_SERVER || join(ROOT, 'build', 'server', 'suite-server');
}

/**
 * Spawns the server. Resolves with { url, port, stop() } once it prints its address;
 * stop() ends the process and removes its database.
 */
export function startSuiteServer({ demo = true, older = false } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'suite-server-'));
  const args = ['--port', '0', '--db', join(dir, 'suite.sqlite')];
  if (demo) args.push('--demo');
  if (older) args.push('--older');
  const child = spawn(serverBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });

  let stopped = null;
  const stop = () => {
    if (!stopped) {
      stopped = new Promise((done) => {
        if (child.exitCode !== null || child.signalCode !== null) return done();
        child.once('exit', () => done());
        child.kill('SIGTERM');
      }).then(() => rmSync(dir, { recursive: true, force: true }));
    }
    return stopped;
  };

  return new Promise((resolveStart, rejectStart) => {
    const timer = setTimeout(() => {
      stop();
      rejectStart(new Error(`The suite server did not start within ${START_LIMIT_MS} ms. ${stderr}`));
    }, START_LIMIT_MS);
    child.once('error', (error) => {
      clearTimeout(timer);
      // A process that never started may never report an exit either.
      rmSync(dir, { recursive: true, force: true });
      rejectStart(new Error(`Could not start ${serverBinary()}: ${error.message}`));
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      stop();
      rejectStart(new Error(`The suite server stopped with status ${code} before listening. ${stderr}`));
    });
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const found = /^listening on (http:\/\/127\.0\.0\.1:(\d+))/.exec(line);
      if (!found) return;
      clearTimeout(timer);
      lines.close();
      resolveStart({ url: found[1], port: Number(found[2]), stop, process: child });
    });
  });
}

/**
 * The Set-Cookie lines of a fetch answer, one per cookie. Node 18's Headers lacks getSetCookie
 * and joins the lines with ", "; a date in Expires holds ", " too, so a line starts only where
 * a name and "=" follow the comma.
 */
export function setCookieLines(headers) {
  if (typeof headers.getSetCookie === 'function') return headers.getSetCookie();
  const joined = headers.get('set-cookie');
  return joined ? joined.split(/,\s*(?=[^;,=\s]+=)/) : [];
}

function setCookies(response) {
  const list = setCookieLines(response.headers);
  const jar = {};
  for (const line of list) {
    const [pair] = line.split(';');
    const eq = pair.indexOf('=');
    jar[pair.slice(0, eq).trim()] = pair.slice(eq + 1).trim();
  }
  return jar;
}

/**
 * Signs in through /login/ as the browser build would. Returns { cookie, csrf, fetch }, where
 * fetch(path, init) calls the server with the session cookie and, always, X-CSRFToken.
 */
export async function webSession(url, username) {
  const response = await fetch(`${url}/login/`, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ username, next: '/pellam/' }),
  });
  if (response.status !== 302) throw new Error(`Signing in as ${username} failed: ${response.status}`);
  const jar = setCookies(response);
  if (!jar.sessionid || !jar.csrftoken) throw new Error('Signing in set no session cookies');
  const cookie = `sessionid=${jar.sessionid}; csrftoken=${jar.csrftoken}`;
  const csrf = decodeURIComponent(jar.csrftoken);
  return {
    cookie,
    csrf,
    fetch(path, init = {}) {
      const headers = new Headers(init.headers || {});
      headers.set('Cookie', cookie);
      headers.set('X-CSRFToken', csrf);
      if (!headers.has('Accept')) headers.set('Accept', 'application/json');
      const target = /^https?:/.test(path) ? path : `${url}${path.startsWith('/') ? '' : '/'}${path}`;
      return fetch(target, { redirect: 'manual', ...init, headers });
    },
  };
}

const base64url = (bytes) => Buffer.from(bytes).toString('base64url');

/**
 * Signs a device in as the desktop app does, with the consent page approved on the person's
 * behalf: a PKCE challenge, the consent form's post, and the code exchange. Returns the token.
 */
export async function deviceToken(url, username) {
  const verifier = base64url(randomBytes(32));
  const challenge = base64url(createHash('sha256').update(verifier).digest());
  const state = base64url(randomBytes(16));
  const form = new URLSearchParams({
    redirect: 'http://127.0.0.1:9/callback',
    device: 'Pellam on a test machine',
    app: 'pellam',
    challenge,
    state,
    username,
    decision: 'approve',
  });
  const consent = await fetch(`${url}/account/authorize/`, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: form,
  });
  const location = consent.headers.get('location');
  if (consent.status !== 302 || !location) throw new Error(`The consent page answered ${consent.status}`);
  const back = new URL(location);
  if (back.searchParams.get('state') !== state) throw new Error('The consent page lost the state');
  const code = back.searchParams.get('code');
  if (!code) throw new Error(`The consent page refused: ${back.searchParams.get('error')}`);
  const exchange = await fetch(`${url}/api/token/`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code, verifier }),
  });
  const body = await exchange.json();
  if (!exchange.ok || typeof body.token !== 'string') {
    throw new Error(`The code exchange failed: ${exchange.status} ${JSON.stringify(body)}`);
  }
  return body.token;
}
