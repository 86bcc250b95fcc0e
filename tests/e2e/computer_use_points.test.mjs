// A coordinate is checked at the very pixel its events go to: rounded once, first (X posts whole
// pixels), and checked again under the server grab the events go out in (a popup racing the
// click); computer_use_dead_zone.test.mjs checks that it lies on a monitor. Real GTK windows of
// our own and a plain-Xlib other client that logs every press (tests/fixtures). This file plays
// the service. Needs --wm --dbus, xdotool, xprop, NORVALESK_GTK_FIXTURE and NORVALESK_OTHER_CLIENT.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { test } from 'node:test';

import { eventually } from './lib/app.mjs';
import { xdotool } from './lib/gtk_fixture.mjs';
import { useGrantDriver, centre, pictured, settle } from './lib/grant_driver.mjs';

const run = promisify(execFile);
const harness = useGrantDriver();
const activeWindow = async () => Number((await xdotool('getactivewindow').catch(() => ({ stdout: '0' }))).stdout);

test('half a pixel left of another window is that window: click, double click, scroll and a frame', async () => {
  const { driver } = harness;
  const { granted, window, picture } = await driver.grantedPicture('Janela do meio pixel');
  // Over the button's row, where a click that gets through reaches something that counts it.
  const edge = Math.round(window.bounds.x) + 120;
  const row = Math.round(window.bounds.y) + 109;
  const popup = driver.otherClient('popup', edge, row - 15, 100, 30, 0);
  await popup.ready();
  await settle(300);

  const clicks = granted.state().clicks;
  const point = pictured(picture, { x: edge - 0.5, y: row });
  await driver.refusedAt(window, point, 'forbidden_target');
  await settle(300);
  assert.deepEqual(popup.presses(), [], 'no press reached the popup');
  assert.equal(granted.state().clicks, clicks);
  await popup.close();

  // A decorated window of another application above the granted one, not focused: half a
  // pixel left of its frame is its frame, which a click would focus and raise.
  const neighbour = driver.fixture('Janela vizinha');
  const neighbourWindow = await driver.windowOf(neighbour);
  await driver.raise(window);
  await xdotool('windowmove', neighbourWindow.window_id, Math.round(window.bounds.x) + 160, row - 60);
  await xdotool('windowraise', neighbourWindow.window_id);
  await settle(500);
  const moved = await driver.windowOf(neighbour);
  const { stdout: extents } = await run('xprop', ['-id', String(moved.window_id), '_NET_FRAME_EXTENTS']);
  const left = Number(extents.match(/= (\d+)/)?.[1] ?? 0);
  const frameEdge = Math.round(moved.bounds.x) - left;
  assert.ok(frameEdge > window.bounds.x && frameEdge < window.bounds.x + window.bounds.width, `frame at ${frameEdge}`);
  assert.equal(await activeWindow(), window.window_id, 'the granted window has the focus');
  assert.ok(moved.bounds.y < row && moved.bounds.y + moved.bounds.height > row, JSON.stringify(moved.bounds));
  const onFrame = pictured(picture, { x: frameEdge - 0.5, y: row });
  await driver.refusedAt(window, onFrame, 'forbidden_target', ' on the frame');
  await settle(300);
  assert.equal(await activeWindow(), window.window_id, 'the frame was not clicked: the neighbour is not focused');
  await neighbour.close();
});

test('a popup mapped and unmapped every 6 ms at the point never gets one of 40 clicks unannounced', async (t) => {
  const { driver } = harness;
  const { granted, window, picture } = await driver.grantedPicture('Janela da corrida');
  const button = await driver.find(window, 'Enviar', 'AXButton');
  const aim = centre(button);
  const popup = driver.otherClient('popup', Math.round(aim.x) - 40, Math.round(aim.y) - 15, 80, 30, 6);
  await popup.ready();

  const point = pictured(picture, aim);
  const tally = { ok: 0, covered: 0, heldBack: 0, inPopup: 0 };
  for (let attempt = 0; attempt < 40; attempt += 1) {
    const before = popup.presses().length;
    const { answer, text } = await driver.ask('mouse.click', { window_id: window.window_id, ...point });
    await settle(attempt % 3 === 0 ? 7 : 3); // out of step with the popup's period
    const reached = popup.presses().length > before;
    if (reached) tally.inPopup += 1;
    if (answer.ok) tally.ok += 1;
    else {
      assert.equal(answer.error.code, 'forbidden_target', text);
      if (/enquanto o gerenciador de janelas segurava o clique/.test(answer.error.message)) tally.heldBack += 1;
      else tally.covered += 1;
    }
    // What the popup got, the answer owned up to: the window manager lets a click it holds
    // back go to whatever shows at the pixel once the server grab is over.
    if (reached) assert.match(answer.error?.message ?? '', /enquanto o gerenciador de janelas segurava o clique/, `click ${attempt}: ${text}`);
  }
  t.diagnostic(JSON.stringify(tally));
  // The race was run: some clicks found the popup unmapped at every check and went out.
  assert.ok(tally.ok + tally.heldBack > 0, 'no click was posted at all');
  if (tally.ok > 0) await eventually(() => granted.state().clicks > 0, { what: 'a click on the granted button' });
  await popup.close();
});
