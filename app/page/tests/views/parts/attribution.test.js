import { test } from "node:test";
import assert from "node:assert/strict";
import { avatar, whoInline, whoLines } from "../../../views/parts/attribution.js";

const HOSTILE = '<img src=x onerror=alert(1)>';
const QUOTE = '"><svg onload=alert(1)>';

test("whoInline: nobody, an account, an override with its account", () => {
  const cases = [
    [null, '<span class="who who-none">Actor not recorded</span>'],
    [{ account: "", override: "" }, '<span class="who who-none">Actor not recorded</span>'],
    [{ account: "ana@evrin.test" }, '<span class="who"><b>ana@evrin.test</b></span>'],
    [
      { account: "ana@evrin.test", override: "build-bot" },
      '<span class="who"><b>@build-bot</b> <span class="acct">(ana@evrin.test)</span></span>',
    ],
    [{ account: HOSTILE, override: QUOTE }, '<span class="who"><b>@&quot;&gt;&lt;svg onload=alert(1)&gt;</b> <span class="acct">(&lt;img src=x onerror=alert(1)&gt;)</span></span>'],
  ];
  for (const [actor, expected] of cases) assert.equal(whoInline(actor), expected, JSON.stringify(actor));
});

test("whoLines puts the account of an override on a second line", () => {
  assert.equal(whoLines({ account: "ana" }), '<span class="who-lines"><b class="who-primary">ana</b></span>');
  assert.equal(
    whoLines({ account: "ana", override: "bot" }),
    '<span class="who-lines"><b class="who-primary">bot</b><small class="acct">ana</small></span>',
  );
  assert.match(whoLines(null), /who-none[^]*Actor not recorded/);
  assert.doesNotMatch(whoLines({ account: HOSTILE, override: QUOTE }), /<img|<svg/);
});

test("avatar: initial, hover text and size", () => {
  const cases = [
    [{ account: "ana" }, undefined, "A", "ana", 24],
    [{ account: "ana", override: "zed" }, 32, "Z", "zed (ana)", 32],
    [null, undefined, "?", "Actor not recorded", 24],
    [{ account: "émile" }, 18, "É", "émile", 18],
    [{ account: QUOTE }, undefined, "&quot;", "&quot;&gt;&lt;svg onload=alert(1)&gt;", 24],
  ];
  for (const [actor, size, initial, hover, px] of cases) {
    assert.equal(
      avatar(actor, size),
      `<span class="avatar" style="--s:${px}px" title="${hover}" aria-label="${hover}" role="img">${initial}</span>`,
      JSON.stringify(actor),
    );
  }
});
