// An X screen wider than its only monitor: the pointer stops at the monitor's edge, so a point
// between the monitor and the screen's edge would press whatever shows at that edge. A point
// must lie on a monitor. Real GTK windows of our own and a plain-Xlib other client that logs
// every press (tests/fixtures). This file plays the service. Needs --wm --dbus --screen 2304x800,
// xdotool, xrandr, NORVALESK_GTK_FIXTURE and NORVALESK_OTHER_CLIENT.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { test } from 'node:test';

import { xdotool } from './lib/gtk_fixture.mjs';
import { useGrantDriver, pictured, settle } from './lib/grant_driver.mjs';

const run = promisify(execFile);
const harness = useGrantDriver();

test('a point past the only monitor, in a wider X screen, is outside the scope', async () => {
  const { driver } = harness;
  const mode = 'norvalesk-1280x800';
  await run('xrandr', ['--newmode', mode, '83.50', '1280', '1352', '1480', '1680', '800', '803', '809', '831', '-hsync', '+vsync']);
  await run('xrandr', ['--addmode', 'screen', mode]);
  await run('xrandr', ['--output', 'screen', '--mode', mode, '--fb', '2304x800']);
  const { stdout: monitors } = await run('xrandr', ['--listmonitors']);
  assert.match(monitors, /Monitors: 1\n.*1280\/\d+x800\/\d+\+0\+0/, monitors);

  const { granted, window: placed } = await driver.grantedPicture('Janela na zona morta');
  await xdotool('windowmove', placed.window_id, 1200, 300);
  await settle(500);
  const window = await driver.windowOf(granted);
  assert.ok(window.bounds.x < 1280 && window.bounds.x + window.bounds.width > 1450, JSON.stringify(window.bounds));
  await driver.raise(window);
  const picture = await driver.capture(window);
  // Where the pointer would stop: the monitor's last column, held by another client's popup; on
  // the row of the button, which is all the window has there.
  const y = Math.round(window.bounds.y) + 109;
  const popup = driver.otherClient('popup', 1270, y - 20, 10, 40, 0);
  await popup.ready();
  await settle(300);

  const clicks = granted.state().clicks;
  const point = pictured(picture, { x: 1440, y });
  await driver.refusedAt(window, point, 'outside_scope');
  await settle(300);
  assert.deepEqual(popup.presses(), [], 'no press reached the window at the monitor edge');
  assert.equal(granted.state().clicks, clicks);
});
