// The first window: what a person sees right after start-up.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import { invoke, startApp } from './lib/app.mjs';
import { findDescendantRunning } from './lib/proc.mjs';

// Top-level X11 windows of a process that are mapped, with their _NET_WM_NAME.
function visibleWindowsOf(pid) {
  const tree = execFileSync('xwininfo', ['-root', '-children']).toString();
  const windows = [];
  for (const [, id] of tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)) {
    const info = execFileSync('xwininfo', ['-id', id]).toString();
    if (!/Map State: IsViewable/.test(info)) continue;
    const props = execFileSync('xprop', ['-id', id, '_NET_WM_PID', '_NET_WM_NAME']).toString();
    const owner = /_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(props);
    if (!owner || Number(owner[1]) !== pid) continue;
    const name = /_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(props);
    windows.push(name ? JSON.parse(`"${name[1]}"`) : null);
  }
  return windows;
}

describe('main window at start-up', () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
  });

  test('is the only window, labelled main, on the access page', async () => {
    assert.equal((await app.session.windowHandles()).length, 1);
    assert.equal(await app.session.url(), 'norvalesk://localhost/login.html');
    assert.equal(await app.session.execute('return window.__NORVALESK__.windowLabel'), 'main');
  });

  test('shows one native window titled "Norvalesk"', async () => {
    const pid = findDescendantRunning(app.driver.pid, process.env.NORVALESK_BIN);
    assert.ok(pid, 'the application process under the driver');
    assert.deepEqual(visibleWindowsOf(pid), ['Norvalesk']);
    assert.deepEqual(await invoke(app.session, 'plugin:window|title'), { ok: true, value: 'Norvalesk' });
  });

  test('gives the page an inner size of 1280 x 800', async () => {
    assert.deepEqual(await app.session.execute('return [window.innerWidth, window.innerHeight]'), [1280, 800]);
  });

  test('window queries answer for the calling window whatever label they name', async () => {
    for (const label of ['gate-panel', 'gate-overlay', 'nonexistent']) {
      assert.deepEqual(await invoke(app.session, 'plugin:window|title', { label }), { ok: true, value: 'Norvalesk' }, label);
    }
  });
});
