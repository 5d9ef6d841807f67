// Task icons: checks an upload can fail without the network, the sentences for
// refusals, the upload and delete actions, and the desktop's cache of icon bytes.
// An SVG icon is only ever the source of an image element, never markup.

import { paths } from "./api.js";
import { isRouteMissing, messageOr } from "./transport.js";

export const MAX_BYTES = 1048576;
export const MAX_SVG_BYTES = 262144;
export const ACCEPT = "image/png,image/jpeg,image/svg+xml,image/webp,image/gif,image/x-icon,image/vnd.microsoft.icon,.ico,.png,.jpg,.jpeg,.svg,.webp,.gif";
export const ICON_ID = /\/pellam\/icons\/([^/?]+)/;

// Turning the bytes into characters a slice at a time keeps any one call's
// argument list small enough for every engine.
const CHUNK = 32768;

export function iconIdOf(url) {
  if (typeof url !== "string") return "";
  const match = ICON_ID.exec(url);
  return match ? match[1] : "";
}

export function bytesToBase64(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = "";
  for (let i = 0; i < view.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, view.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

function isSvg(file) {
  return /svg/i.test(String(file.type ?? "")) || /\.svg$/i.test(String(file.name ?? ""));
}

export function fileProblem(file) {
  if (!file) return "Choose an image to upload.";
  const size = Number(file.size) || 0;
  if (isSvg(file) && size > MAX_SVG_BYTES) return "That SVG is too large. SVG icons can be up to 256 KiB.";
  if (size > MAX_BYTES) return "That image is too large. Icons can be up to 1 MiB.";
  if (size === 0) return "That file is empty.";
  return "";
}

const codeOf = (error) => error?.data?.error?.code;

const UPLOAD_SENTENCES = Object.freeze({
  iconFormat: "That file type is not supported. Use PNG, JPG, SVG, WebP, GIF or ICO.",
  iconTooLarge: "That image is too large. Icons can be up to 1 MiB, or 256 KiB for SVG.",
  iconData: "That file could not be read as an image.",
  iconLimit: "You have reached the limit of 100 icons in use. Change the icon on a task first.",
});

export function uploadMessage(error) {
  const code = codeOf(error);
  if (Object.hasOwn(UPLOAD_SENTENCES, code)) return UPLOAD_SENTENCES[code];
  if (code === "iconUnsafe") return messageOr(error, "That SVG uses something that is not allowed.");
  if (isRouteMissing(error)) return "Icons are not available on this server yet.";
  return messageOr(error, "The upload failed.");
}

export function deleteMessage(error) {
  if (codeOf(error) === "iconInUse") return "A task still uses that image. Change the task's icon first, then remove it.";
  // Already gone: that is what was asked for.
  if (error?.status === 404) return "";
  if (error?.status === 403) return "Only the person who uploaded this image can remove it.";
  return messageOr(error, "The image could not be removed.");
}

class LocalFileError extends Error {
  constructor(message) {
    super(message);
    this.name = "LocalFileError";
    this.local = true;
  }
}

export function createIconActions({ transport, features = null } = {}) {
  async function recentIcons() {
    try {
      const answer = await transport.request(paths.icons());
      return Array.isArray(answer?.icons) ? answer.icons : [];
    } catch (error) {
      features?.missing?.("icons", error);
      throw error;
    }
  }

  async function uploadIcon(file) {
    const problem = fileProblem(file);
    if (problem) throw new LocalFileError(problem);
    const bytes = new Uint8Array(await file.arrayBuffer());
    return transport.request(paths.icons(), {
      method: "POST",
      body: { filename: String(file.name ?? ""), data: bytesToBase64(bytes) },
    });
  }

  async function deleteIcon(iconId) {
    return transport.request(paths.icon(iconId), { method: "DELETE" });
  }

  return { recentIcons, uploadIcon, deleteIcon };
}

// The desktop page cannot send its sign-in from an image element, so it asks
// the API (through the host) for an icon's bytes and shows a data address. An
// icon's bytes never change, so nothing expires; a failure is remembered too
// and shows as an empty square for the rest of the page's life.
export function createIconCache({ transport, onLoad = () => {} } = {}) {
  const known = new Map();
  const fetching = new Set();

  function fetchIcon(id) {
    fetching.add(id);
    let raw = id;
    try {
      raw = decodeURIComponent(id);
    } catch {
      // Not percent-encoded text: use it as it stands.
    }
    transport.request(paths.iconData(raw)).then(
      (answer) => {
        const ok = typeof answer?.contentType === "string" && typeof answer?.data === "string";
        known.set(id, ok ? `data:${answer.contentType};base64,${answer.data}` : "");
      },
      () => known.set(id, ""),
    ).finally(() => {
      fetching.delete(id);
      onLoad();
    });
  }

  function dataUrl(url) {
    const id = iconIdOf(url);
    if (!id) return "";
    if (known.has(id)) return known.get(id);
    if (!fetching.has(id)) fetchIcon(id);
    return "";
  }

  function has(url) {
    const id = iconIdOf(url);
    return Boolean(id) && known.has(id);
  }

  return { dataUrl, has };
}
