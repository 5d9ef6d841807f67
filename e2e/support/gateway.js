// A loopback gateway in front of the suite server, for tests that need to see or disturb the
// traffic: it logs every request that reaches the server, can hold requests back, and can cut
// answers short as a server that dies mid-answer does.
import http from "node:http";

/**
 * A gateway on a free loopback port that forwards everything to `target`. `reached` lists the
 * requests that got through to the server ("GET /api/..."); while closed, requests wait at the
 * gateway and reach nothing until open() lets them through; `held` lists those that waited.
 * cutShort(test) makes every answer to a request whose path passes `test` end after half its
 * body, its connection dropped with the promised length unmet; `cut` lists those paths;
 * cutShort(null) ends it.
 */
export function startGateway(target) {
  const reached = [];
  const held = [];
  const cut = [];
  let closed = false;
  let waiting = [];
  let cutting = null;
  const forward = (req, res, body) => {
    reached.push(`${req.method} ${req.url}`);
    const path = new URL(req.url, target).pathname;
    const cutThis = Boolean(cutting && cutting(path));
    const upstream = http.request(new URL(req.url, target), {
      method: req.method,
      headers: { ...req.headers, host: new URL(target).host },
    }, (answer) => {
      if (!cutThis) {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
        return;
      }
      const chunks = [];
      answer.on("data", (chunk) => chunks.push(chunk));
      answer.on("end", () => {
        const whole = Buffer.concat(chunks);
        res.writeHead(answer.statusCode, { ...answer.headers, "content-length": String(whole.length) });
        res.write(whole.subarray(0, Math.floor(whole.length / 2)), () => {
          cut.push(path);
          res.socket?.destroy();
        });
      });
    });
    upstream.on("error", () => {
      res.destroy();
    });
    upstream.end(body);
  };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      const body = Buffer.concat(chunks);
      if (closed) {
        held.push(`${req.method} ${req.url}`);
        waiting.push({ go: () => forward(req, res, body), res });
      } else {
        forward(req, res, body);
      }
    });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        reached,
        held,
        cut,
        // Held requests whose client is still waiting for them (one that gave up is not counted).
        waitingCount: () => waiting.filter(({ res }) => !res.socket || !res.socket.destroyed).length,
        close() {
          closed = true;
        },
        open() {
          closed = false;
          const released = waiting;
          waiting = [];
          for (const { go } of released) go();
        },
        cutShort(test) {
          cutting = test;
        },
        stop: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    });
  });
}
