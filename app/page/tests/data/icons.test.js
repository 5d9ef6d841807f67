import { test } from "node:test";
import assert from "node:assert/strict";
import {
  iconIdOf, bytesToBase64, fileProblem, uploadMessage, deleteMessage, createIconActions, createIconCache,
  MAX_BYTES, MAX_SVG_BYTES,
} from "../../data/icons.js";
import { createFeatures } from "../../data/features.js";
import { createStore } from "../../data/store.js";
import { TransportError } from "../../data/transport.js";

const flush = () => new Promise((resolve) => setImmediate(resolve));
const KiB = 1024;
const htmlMissing = () => new TransportError("That could not be found.", { status: 404, data: { detail: "<!doctype html>" } });
const refused = (status, code, detail) => new TransportError(detail ?? "Something went wrong. Try again.",
  { status, data: code ? { error: { code, detail } } : null });

function fakeFile({ name, type, size, fill = 0x41 }) {
  return { name, type, size, arrayBuffer: async () => new Uint8Array(size).fill(fill).buffer };
}

test("iconIdOf", async (t) => {
  const rows = [
    ["https://suite.example/api/pellam/icons/ab12/", "ab12"],
    ["/api/pellam/icons/ab12?encoding=base64", "ab12"],
    ["/api/pellam/icons/ab12", "ab12"],
    ["/api/pellam/boards/ab12/", ""],
    ["/api/pellam/icons/", ""],
    ["", ""],
    [null, ""],
  ];
  for (const [url, id] of rows) await t.test(String(url), () => assert.equal(iconIdOf(url), id));
});

test("bytesToBase64 matches the standard encoding across chunk boundaries", async (t) => {
  for (const size of [0, 1, 2, 3, 32767, 32768, 32769, 100003]) {
    await t.test(String(size), () => {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i += 1) bytes[i] = (i * 131 + 7) % 256;
      assert.equal(bytesToBase64(bytes), Buffer.from(bytes).toString("base64"));
      assert.equal(bytesToBase64(bytes.buffer), Buffer.from(bytes).toString("base64"));
    });
  }
});

test("fileProblem", async (t) => {
  const rows = [
    [null, "Choose an image to upload."],
    [{ name: "a.svg", type: "image/svg+xml", size: 300 * KiB }, "That SVG is too large. SVG icons can be up to 256 KiB."],
    [{ name: "A.SVG", type: "", size: MAX_SVG_BYTES + 1 }, "That SVG is too large. SVG icons can be up to 256 KiB."],
    [{ name: "a.svg", type: "image/svg+xml", size: MAX_SVG_BYTES }, ""],
    [{ name: "a.png", type: "image/png", size: 300 * KiB }, ""],
    [{ name: "a.png", type: "image/png", size: MAX_BYTES }, ""],
    [{ name: "a.png", type: "image/png", size: MAX_BYTES + 1 }, "That image is too large. Icons can be up to 1 MiB."],
    [{ name: "a.svg", type: "image/svg+xml", size: 2 * MAX_BYTES }, "That SVG is too large. SVG icons can be up to 256 KiB."],
    [{ name: "a.gif", type: "image/gif", size: 0 }, "That file is empty."],
  ];
  for (const [file, problem] of rows) await t.test(JSON.stringify(file), () => assert.equal(fileProblem(file), problem));
});

test("uploadMessage and deleteMessage", async (t) => {
  const upload = [
    [refused(400, "iconFormat", "Bad type"), "That file type is not supported. Use PNG, JPG, SVG, WebP, GIF or ICO."],
    [refused(413, "iconTooLarge"), "That image is too large. Icons can be up to 1 MiB, or 256 KiB for SVG."],
    [refused(400, "iconData"), "That file could not be read as an image."],
    [refused(409, "iconLimit"), "You have reached the limit of 100 icons in use. Change the icon on a task first."],
    [refused(400, "iconUnsafe", "That SVG has a script in it."), "That SVG has a script in it."],
    [new TransportError("", { status: 400, data: { error: { code: "iconUnsafe" } } }), "That SVG uses something that is not allowed."],
    [htmlMissing(), "Icons are not available on this server yet."],
    [refused(500, null, "The server broke."), "The server broke."],
    [new TransportError("", { status: 500 }), "The upload failed."],
  ];
  for (const [error, sentence] of upload) {
    await t.test(`upload ${error.data?.error?.code ?? error.status}`, () => assert.equal(uploadMessage(error), sentence));
  }
  const remove = [
    [refused(409, "iconInUse", "In use"), "A task still uses that image. Change the task's icon first, then remove it."],
    [refused(404, null, "That could not be found."), ""],
    [refused(403, null, "Nope"), "Only the person who uploaded this image can remove it."],
    [refused(500, null, "The server broke."), "The server broke."],
    [new TransportError("", { status: 500 }), "The image could not be removed."],
  ];
  for (const [error, sentence] of remove) {
    await t.test(`delete ${error.data?.error?.code ?? error.status}`, () => assert.equal(deleteMessage(error), sentence));
  }
});

function actionsOver(answer) {
  const store = createStore();
  const calls = [];
  const transport = {
    async request(path, options = {}) {
      calls.push({ path, method: options.method ?? "GET", body: options.body });
      return answer(path, options);
    },
  };
  return { store, calls, actions: createIconActions({ transport, features: createFeatures(store) }) };
}

test("uploadIcon refuses a too-large SVG locally and sends a PNG of the same size", async () => {
  const { calls, actions } = actionsOver((path, options) => ({ iconId: "i9", url: "/api/pellam/icons/i9/", sent: options.body }));
  await assert.rejects(actions.uploadIcon(fakeFile({ name: "big.svg", type: "image/svg+xml", size: 300 * KiB })), (error) => {
    assert.equal(error.message, "That SVG is too large. SVG icons can be up to 256 KiB.");
    assert.equal(error.local, true);
    assert.equal(uploadMessage(error), error.message, "a local refusal reads the same in the picker");
    return true;
  });
  assert.equal(calls.length, 0, "nothing was sent");

  const icon = await actions.uploadIcon(fakeFile({ name: "big.png", type: "image/png", size: 300 * KiB, fill: 0xff }));
  assert.equal(icon.iconId, "i9");
  assert.equal(calls.length, 1);
  assert.equal(calls[0].path, "pellam/icons/");
  assert.equal(calls[0].method, "POST");
  assert.equal(calls[0].body.filename, "big.png");
  assert.equal(calls[0].body.data, Buffer.alloc(300 * KiB, 0xff).toString("base64"));
});

test("recentIcons gives the list, and marks icons missing only for a missing route", async (t) => {
  await t.test("answer without icons", async () => {
    const { actions } = actionsOver(() => ({}));
    assert.deepEqual(await actions.recentIcons(), []);
  });
  await t.test("missing route", async () => {
    const { store, actions } = actionsOver(() => { throw htmlMissing(); });
    await assert.rejects(actions.recentIcons(), { status: 404 });
    assert.deepEqual([...store.state.missing], ["icons"]);
  });
  await t.test("another failure", async () => {
    const { store, actions } = actionsOver(() => { throw refused(500); });
    await assert.rejects(actions.recentIcons(), { status: 500 });
    assert.equal(store.state.missing.size, 0);
  });
  await t.test("delete sends the id", async () => {
    const { calls, actions } = actionsOver(() => null);
    await actions.deleteIcon("i7");
    assert.deepEqual(calls, [{ path: "pellam/icons/i7/", method: "DELETE", body: undefined }]);
  });
});

test("the desktop icon cache fetches each icon once and remembers failures", async () => {
  const calls = [];
  let loads = 0;
  const transport = {
    async request(path) {
      calls.push(path);
      if (path.includes("bad")) throw refused(404);
      return { contentType: "image/png", data: "iVBORw0=" };
    },
  };
  const cache = createIconCache({ transport, onLoad: () => { loads += 1; } });

  assert.equal(cache.dataUrl("/api/pellam/boards/x/"), "");
  assert.equal(calls.length, 0, "an address without an icon id asks nothing");

  const url = "https://suite.example/api/pellam/icons/good/";
  assert.equal(cache.dataUrl(url), "");
  assert.equal(cache.dataUrl(`${url}?v=2`), "", "the same id while it is being fetched");
  assert.equal(cache.has(url), false);
  cache.dataUrl("/api/pellam/icons/bad/");
  await flush();
  assert.deepEqual(calls, ["pellam/icons/good/?encoding=base64", "pellam/icons/bad/?encoding=base64"]);
  assert.equal(loads, 2);
  assert.equal(cache.dataUrl(url), "data:image/png;base64,iVBORw0=");
  assert.equal(cache.has("/api/pellam/icons/bad/"), true);
  assert.equal(cache.dataUrl("/api/pellam/icons/bad/"), "");
  await flush();
  assert.equal(calls.length, 2, "a failed icon is not tried again");
});
