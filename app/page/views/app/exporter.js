// The Settings export card: every item of the chosen board as a CSV file, saved through the
// host's save dialog on the desktop (the clipboard when the dialog cannot be had) and as a
// download in a browser.

import { boardById, categoriesOf } from "../../data/store.js";
import { boardCsv, csvFileName } from "../../model/export.js";

export const CSV_TYPE = "text/csv;charset=utf-8";
const RELEASE_AFTER_MS = 1000;

function rowsWord(count) {
  return count === 1 ? "row" : "rows";
}

async function saveOnDesktop(c, board, text) {
  let path;
  try {
    path = await c.platform.desktop.invoke("save_text_file", { suggestedName: csvFileName(board), contents: text });
  } catch {
    // No save dialog to be had: the text goes to the clipboard instead.
    await c.win.navigator.clipboard.writeText(text);
    return `${board.title} copied to the clipboard as CSV. Paste it into a spreadsheet.`;
  }
  return path ? `Saved to ${path}.` : "";
}

function download(c, board, text, count) {
  const { win, doc } = c;
  const name = csvFileName(board);
  const blob = new win.Blob([text], { type: CSV_TYPE });
  const address = win.URL.createObjectURL(blob);
  const link = doc.createElement("a");
  link.href = address;
  link.download = name;
  link.hidden = true;
  doc.body.appendChild(link);
  link.click();
  link.remove();
  win.setTimeout(() => win.URL.revokeObjectURL(address), RELEASE_AFTER_MS);
  return `${count} ${rowsWord(count)} saved as ${name}.`;
}

export async function exportBoard(c) {
  const card = c.view.exporting;
  const board = boardById(c.store.state, card.boardId);
  if (!board || card.busy) return;
  card.busy = true;
  card.message = "";
  card.error = false;
  c.draw.page();
  try {
    const items = await c.actions.boardExportItems(board.boardId);
    const text = boardCsv(board, categoriesOf(c.store.state, board.boardId), items);
    card.message = c.platform.isDesktop
      ? await saveOnDesktop(c, board, text)
      : download(c, board, text, items.length);
  } catch (error) {
    card.error = true;
    if (c.platform.isDesktop && error && error.name === "NotAllowedError") {
      card.message = "The clipboard could not be reached.";
    } else {
      card.message = (error && error.message) || "The export failed.";
    }
  } finally {
    card.busy = false;
    c.draw.page();
  }
}
