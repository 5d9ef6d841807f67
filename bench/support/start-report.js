// The window's own account of its start, written to its error output when it is started with
// EVRINPELLAM_START_REPORT=1 (app/host/src/window/start_report.cpp): the host's steps and, once
// the page has first drawn boards, the page's marks, all in wall-clock ms.

export const START_REPORT_ENV = { EVRINPELLAM_START_REPORT: '1' };

/** { notes: { what: ms }, page: { name: ms }, marks: { name: ms } } from the lines the window said. */
export function readStartReport(lines) {
  const report = { notes: {}, page: {}, marks: {} };
  for (const line of lines) {
    const note = /^EvrinPellam start: (\d+(?:\.\d+)?) (.+)$/.exec(line);
    if (note) report.notes[note[2]] ??= Number(note[1]);
    const marks = /^EvrinPellam start marks: (\{.*\})$/.exec(line);
    if (marks) Object.assign(report, JSON.parse(marks[1]));
  }
  return report;
}

/**
 * The first screen change at or after `moment` that touched at least `tiles` tiles: the frame
 * that showed what the page wrote at that moment (a small change, such as a turning indicator,
 * is passed over). Null when there was none.
 */
export function frameAfter(frames, moment, tiles) {
  const found = frames.find((frame) => frame.at >= moment && frame.tiles >= tiles);
  return found ? found.at : null;
}
