// The native menu and the gate panel it opens, clicked through the accessibility tree as a
// person would click them (pages have no way to reach the native menu). Needs a session bus
// and a window manager: scripts/test-env --wm --dbus.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { eventually, invoke, startApp, waitForBridge } from './lib/app.mjs';
import { findDescendantRunning } from './lib/proc.mjs';

const run = promisify(execFile);
const MENU_TOOL = fileURLToPath(new URL('./lib/atspi_menu.py', import.meta.url));

async function menuTool(pid, ...args) {
  const { stdout } = await run('/usr/bin/python3', [MENU_TOOL, String(pid), ...args], { timeout: 30_000 });
  return stdout;
}

async function whyNoAccessibility() {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS || process.env.NO_AT_BRIDGE === '1') return 'needs scripts/test-env --dbus';
  try {
    await run('/usr/bin/python3', ['-c', 'import gi; gi.require_version("Atspi", "2.0")']);
  } catch {
    return 'needs python3-gi and gir1.2-atspi-2.0';
  }
  return false;
}

const skip = await whyNoAccessibility();

describe('native menu and gate panel', { skip }, () => {
  let app;
  let pid;
  let main;
  before(async () => {
    app = await startApp();
    pid = findDescendantRunning(app.driver.pid, process.env.NORVALESK_BIN);
    assert.ok(pid, 'the application process under the driver');
    main = await app.session.windowHandle();
  });
  after(async () => {
    await app?.close();
  });

  const gateHandles = async () => (await app.session.windowHandles()).filter((handle) => handle !== main);

  test('the menu bar has the three menus with their items', async () => {
    const menus = JSON.parse(await menuTool(pid, 'list'));
    assert.deepEqual(menus.map((menu) => menu.menu), ['Norvalesk', 'Editar', 'Janela']);
    const [application, edit, windowMenu] = menus.map((menu) => menu.items);
    assert.equal(application.length, 3);
    [/^About\b/, /^Hide\b/, /^Quit\b/].forEach((pattern, index) => assert.match(application[index], pattern));
    assert.deepEqual(edit, ['Undo', 'Redo', 'Cut', 'Copy', 'Paste', 'Select All']);
    assert.deepEqual(windowMenu, ['Gate do desktop', 'Minimize', 'Close Window']);
  });

  test('"Gate do desktop" opens gate-panel on the gate page, and a second click opens no other', async () => {
    await menuTool(pid, 'click', 'Janela', 'Gate do desktop');
    const [gate] = await eventually(async () => {
      const handles = await gateHandles();
      return handles.length > 0 && handles;
    }, { timeoutMs: 10_000, what: 'a second window' });
    await app.session.switchToWindow(gate);
    await waitForBridge(app.session);
    assert.equal(await app.session.url(), 'norvalesk://localhost/gate.html');
    assert.equal(await app.session.execute('return window.__NORVALESK__.windowLabel'), 'gate-panel');

    await menuTool(pid, 'click', 'Janela', 'Gate do desktop');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.deepEqual(await gateHandles(), [gate]);
    await app.session.switchToWindow(main);
  });

  test('a window operation from gate-panel acts on gate-panel only, whatever label it names', async () => {
    const [gate] = await gateHandles();
    assert.ok(gate, 'the gate panel is open (previous test)');
    await app.session.switchToWindow(gate);
    assert.deepEqual(await invoke(app.session, 'plugin:window|is_maximized'), { ok: true, value: false });
    assert.deepEqual(await invoke(app.session, 'plugin:window|internal_toggle_maximize', { label: 'main' }), {
      ok: true,
      value: null,
    });
    await eventually(async () => (await invoke(app.session, 'plugin:window|is_maximized')).value === true, {
      what: 'gate-panel maximized',
    });
    assert.deepEqual(await invoke(app.session, 'plugin:window|close', { label: 'main' }), {
      ok: false,
      error: 'Command plugin:window|close not allowed by ACL',
      errorType: 'string',
    });
    await app.session.switchToWindow(main);
    assert.deepEqual(await invoke(app.session, 'plugin:window|is_maximized'), { ok: true, value: false });
    assert.equal(await app.session.url(), 'norvalesk://localhost/login.html');
    assert.equal((await app.session.windowHandles()).length, 2);
  });
});
