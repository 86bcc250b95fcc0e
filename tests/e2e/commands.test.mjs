// Commands as a page invokes them: the exact answer texts, refusals included.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { eventually, installFakeOpener, invoke, startApp } from './lib/app.mjs';

const refused = (error) => ({ ok: false, error, errorType: 'string' });
const answered = (value) => ({ ok: true, value });
// The version the build packs: the project's own, declared once in the top CMake file.
const VERSION = /^project\(norvalesk VERSION (\S+)/m.exec(readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8'))[1];

describe('command answers from the main window', () => {
  let app;
  let opener;
  before(async () => {
    opener = await installFakeOpener();
    app = await startApp({ env: opener.env });
  });
  after(async () => {
    await app?.close();
  });

  test('shell operations and own commands answer their exact values and texts', async () => {
    const cases = [
      ['nope', {}, refused('Command nope not found')],
      ['Meetings_list', {}, refused('Command Meetings_list not found')],
      ['open_external ', { url: 'https://example.org' }, refused('Command open_external  not found')],
      [
        'open_external',
        { url: 5 },
        refused('invalid args `url` for command `open_external`: invalid type: integer `5`, expected a string'),
      ],
      [
        'open_external',
        { url: null },
        refused('invalid args `url` for command `open_external`: invalid type: null, expected a string'),
      ],
      [
        'open_external',
        {},
        refused('invalid args `url` for command `open_external`: command open_external missing required key url'),
      ],
      ['open_external', { url: 'http://x' }, refused('only https URLs can be opened')],
      ['open_external', { url: 'HTTPS://example.org' }, refused('only https URLs can be opened')],
      ['open_external', { url: ' https://example.org' }, refused('only https URLs can be opened')],
      ['open_external', { url: 'https:/' }, refused('only https URLs can be opened')],
      ['plugin:window|close', {}, refused('Command plugin:window|close not allowed by ACL')],
      ['plugin:window|start_dragging', {}, refused('Command plugin:window|start_dragging not allowed by ACL')],
      ['plugin:process|exit', { code: 0 }, refused('Command plugin:process|exit not allowed by ACL')],
      ['plugin:global-shortcut|register', { shortcut: 'Control+Y' }, refused('Command plugin:global-shortcut|register not allowed by ACL')],
      ['plugin:app|version', {}, answered(VERSION)],
      ['plugin:app|name', {}, answered('Norvalesk')],
      ['plugin:app|identifier', {}, answered('com.norvalesk.desktop')],
      ['computer_channel_stop', {}, answered(null)],
      ['computer_channel_stop', {}, answered(null)],
    ];
    for (const [command, args, expected] of cases) {
      assert.deepEqual(await invoke(app.session, command, args), expected, `${command} ${JSON.stringify(args)}`);
    }
    // A refused exit left the process running.
    assert.deepEqual(await invoke(app.session, 'plugin:app|version'), answered(VERSION));
  });

  test('meetings commands decode their arguments before the library is asked', async () => {
    const cases = [
      [
        { meetingId: 5 },
        'invalid args `meetingId` for command `meetings_get`: invalid type: integer `5`, expected a string',
      ],
      [{}, 'invalid args `meetingId` for command `meetings_get`: command meetings_get missing required key meetingId'],
      [{ meetingId: '00000000-0000-4000-8000-000000000000' }, 'reunião não encontrada'],
    ];
    for (const [args, error] of cases) {
      assert.deepEqual(await invoke(app.session, 'meetings_get', args), refused(error), JSON.stringify(args));
    }
    assert.deepEqual(await invoke(app.session, 'meetings_list'), answered([]));
  });

  test('open_external hands an https address unchanged to the system opener', async () => {
    const urls = ['https://example.org/caminho?q=a b&x=1#frag', 'https://'];
    for (const url of urls) {
      assert.deepEqual(await invoke(app.session, 'open_external', { url }), answered(null), url);
    }
    // Each address gets an opener process of its own, so they may finish in either order.
    const opened = await eventually(async () => {
      const lines = await opener.opened();
      return lines.length >= urls.length && lines;
    }, { what: 'both addresses at the opener' });
    assert.deepEqual([...opened].sort(), [...urls].sort());
  });
});
