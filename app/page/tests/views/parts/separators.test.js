import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { DOT, TEXT_DOT, bare, separated, separatedTexts } from "../../../views/parts/separators.js";

describe("separated parts", () => {
  const cases = [
    ["the first part has no dot, each later one carries its own", ["<i>a</i>", "<i>b</i>", "<i>c</i>"],
      `<span class="sep sep-bare"><i>a</i></span><span class="sep">${DOT}<i>b</i></span><span class="sep">${DOT}<i>c</i></span>`],
    ["an empty part leaves no dot behind", ["", "<i>a</i>", null, "<i>b</i>", ""],
      `<span class="sep sep-bare"><i>a</i></span><span class="sep">${DOT}<i>b</i></span>`],
    ["one part alone has no dot", ["<i>a</i>"], `<span class="sep sep-bare"><i>a</i></span>`],
    ["nothing at all is nothing", ["", null], ""],
  ];
  for (const [what, parts, markup] of cases) it(what, () => assert.equal(separated(parts), markup));

  it("a bare part follows without a dot, and an empty one is left out", () => {
    assert.equal(bare("<i>x</i>"), `<span class="sep sep-bare"><i>x</i></span>`);
    assert.equal(bare(""), "");
  });

  it("texts are escaped", () => {
    assert.equal(separatedTexts(["<b>", "a & b"]),
      `<span class="sep sep-bare"><span>&lt;b&gt;</span></span><span class="sep">${DOT}<span>a &amp; b</span></span>`);
  });

  it("the dot within a text run offers no line break on either side", () => {
    assert.equal(TEXT_DOT, "\u00a0·\u00a0");
    assert.doesNotMatch(TEXT_DOT, / /);
  });
});
