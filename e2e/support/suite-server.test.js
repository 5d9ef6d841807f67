import { describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { setCookieLines } from './suite-server.js';

// Headers as Node 18 gives them: every Set-Cookie line joined into one by get().
function joinedOnly(lines) {
  const headers = new Headers();
  for (const line of lines) headers.append('set-cookie', line);
  return { get: (name) => headers.get(name) };
}

describe('setCookieLines', () => {
  const cases = [
    { name: 'none', lines: [] },
    { name: 'one cookie', lines: ['sessionid=abc; Path=/; HttpOnly'] },
    {
      name: 'a date in Expires does not split a line',
      lines: [
        'sessionid=abc; Path=/; HttpOnly; Expires=Thu, 01 Jan 2037 00:00:00 GMT; SameSite=Lax',
        'csrftoken=x%3Dy; Expires=Fri, 02 Jan 2037 00:00:00 GMT; Path=/',
      ],
    },
    { name: 'values holding "=" and an empty value', lines: ['a=b=c; Path=/', 'gone=; Max-Age=0', 'd=e'] },
  ];
  for (const { name, lines } of cases) {
    it(`splits the joined header back into its lines: ${name}`, () => {
      assert.deepEqual(setCookieLines(joinedOnly(lines)), lines);
    });
  }

  it('takes the lines from getSetCookie where Headers has it', () => {
    const headers = { getSetCookie: () => ['a=1, b=2'], get: () => assert.fail('get is not asked') };
    assert.deepEqual(setCookieLines(headers), ['a=1, b=2']);
  });
});
