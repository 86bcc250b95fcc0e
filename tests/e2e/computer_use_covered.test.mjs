// Clicks by element reference in the real application land only on the granted window: two
// fixture windows, one moved over the other, and a granted window that closes while X hands
// its id to a new client. This file plays the service (tests/service/desktop-channel.mjs).
// Needs a window manager and a session bus (--wm --dbus), xdotool, and the fixture binary in
// NORVALESK_GTK_FIXTURE.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { eventually } from './lib/app.mjs';
import { DesktopSession } from './lib/desktop_session.mjs';
import { Fixture, xdotool } from './lib/gtk_fixture.mjs';

const covered = (ref, x, y, cover, granted) =>
  `O centro do element_ref ${ref} (${x}, ${y}) está coberto pela janela ${cover.window_id} («${cover.title}», app ${cover.app}), não pela janela concedida ${granted}: um clique não levanta a janela. Levante-a com window.focus e tente de novo; nenhum evento é postado.`;
const gone = (window, ref) =>
  `A janela ${window} do element_ref ${ref} não existe mais (fechou, ou o id passou a outra janela); refaça window.list e find_element. Nenhum evento é postado.`;
const notGranted = (window) =>
  `A janela ${window} não está entre as concedidas pelo advogado nesta${' '.repeat(22)}sessão; nada fora do escopo concedido é lido ou tocado.`;

let session;
let peer;

before(async () => {
  session = await DesktopSession.start();
  ({ peer } = session);
});

after(() => session?.close());

async function ask(tool, args) {
  const { id, answer, text } = await peer.request(tool, args);
  return { id, answer, text };
}

// The listed window of a fixture, once its window shows and its state file exists.
async function windowOf(fixture) {
  return eventually(async () => {
    if (!fixture.state()) return false;
    const { answer } = await ask('window.list', {});
    return answer.ok && answer.result.windows.find((window) => window.title === fixture.title && window.available);
  }, { timeoutMs: 15_000, what: `the window «${fixture.title}» in window.list` });
}

async function findButton(windowId) {
  return eventually(async () => {
    const { answer } = await ask('find_element', { window_id: windowId, query: 'Enviar' });
    return answer.ok && answer.result.refs.find((ref) => ref.role === 'AXButton' && ref.title === 'Enviar');
  }, { timeoutMs: 15_000, what: `the button of window ${windowId} in its accessibility tree` });
}

const centre = ({ bounds }) => ({ x: bounds.x + bounds.width / 2, y: bounds.y + bounds.height / 2 });
const clicksOf = (fixture) => fixture.state()?.clicks;
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a reference is clicked only while its window is on top, exists and keeps its owner', async () => {
  const granted = new Fixture('Janela concedida');
  const cover = new Fixture('Janela por cima');
  session.track(granted, cover);
  const grantedWindow = await windowOf(granted);
  const coverWindow = await windowOf(cover);
  const G = grantedWindow.window_id;
  const C = coverWindow.window_id;

  assert.equal((await ask('session.update', { scope: { window_ids: [G] } })).answer.ok, true);
  await windowOf(granted);
  const raised = await ask('window.focus', { window_id: G });
  assert.equal(raised.answer.ok, true, raised.text);
  const button = await findButton(G);
  const aim = centre(button);

  // The other window moves over the button and comes to the front.
  await xdotool('windowmove', C, Math.round(aim.x - 100), Math.round(aim.y - 100));
  await xdotool('windowactivate', C);
  await eventually(async () => {
    // While the focus moves the window manager may have no active window for a moment.
    const [{ stdout: active }, { stdout: geometry }] = await Promise.all([xdotool('getactivewindow'), xdotool('getwindowgeometry', C)])
      .catch(() => [{ stdout: '' }, { stdout: '' }]);
    const [, left, top] = geometry.match(/Position: (-?\d+),(-?\d+)/) ?? [];
    return Number(active) === C && Number(left) <= aim.x && Number(top) <= aim.y;
  }, { timeoutMs: 10_000, what: 'the covering window in front of the button' });
  await settle(300);

  const before = { granted: clicksOf(granted), cover: clicksOf(cover) };
  for (const [tool, args] of [
    ['mouse.click', { element_ref: button.element_ref }],
    ['mouse.click', { element_ref: button.element_ref, double: true }],
    ['mouse.move', { element_ref: button.element_ref }],
    ['mouse.scroll', { element_ref: button.element_ref, direction: 'down' }],
  ]) {
    const { answer, text } = await ask(tool, args);
    assert.equal(answer.ok, false, `${tool}: ${text}`);
    assert.deepEqual(answer.error, { code: 'forbidden_target', message: covered(button.element_ref, aim.x, aim.y, coverWindow, G) }, tool);
  }
  await settle(500);
  assert.deepEqual({ granted: clicksOf(granted), cover: clicksOf(cover) }, before, 'no click reached either window');

  // Raised again, the granted window takes the click.
  assert.equal((await ask('window.focus', { window_id: G })).answer.ok, true);
  const clicked = await eventually(async () => {
    const { answer } = await ask('mouse.click', { element_ref: button.element_ref });
    return answer.ok && answer;
  }, { timeoutMs: 10_000, what: 'a click once the granted window is on top again' });
  assert.equal(clicked.result.element_ref, button.element_ref);
  await eventually(async () => clicksOf(granted) === before.granted + 1, { what: 'the click on the granted button' });
  assert.equal(clicksOf(cover), before.cover);

  // The covering window leaves; the granted one closes and a new client gets its id.
  await xdotool('windowmove', C, 900, 520);
  await granted.close();
  const closedClick = await ask('mouse.click', { element_ref: button.element_ref });
  assert.deepEqual(closedClick.answer.error, { code: 'target_gone', message: gone(G, button.element_ref) }, closedClick.text);

  // X gives a new client the lowest free range of ids; a short-lived client (xdotool) may have
  // freed a lower one meanwhile, so successors are started, and kept, until one takes the id.
  let successor;
  let successorWindow;
  for (let attempt = 1; attempt <= 8 && successorWindow?.window_id !== G; attempt += 1) {
    successor = new Fixture(`Janela sucessora ${attempt}`);
    session.track(successor);
    successorWindow = await windowOf(successor);
  }
  assert.equal(successorWindow.window_id, G, 'X handed the closed window id to a new client (the case under test)');
  // Where the old button was, the new window now shows.
  await xdotool('windowmove', G, Math.round(grantedWindow.bounds.x), Math.round(grantedWindow.bounds.y));
  await xdotool('windowactivate', G);
  await settle(500);
  const successorClicks = clicksOf(successor);
  for (const tool of ['mouse.click', 'mouse.move']) {
    const { answer, text } = await ask(tool, { element_ref: button.element_ref });
    assert.deepEqual(answer.error, { code: 'target_gone', message: gone(G, button.element_ref) }, `${tool}: ${text}`);
  }
  for (const [tool, args] of [['find_element', { window_id: G, query: 'Enviar' }], ['window.focus', { window_id: G }]]) {
    const { answer, text } = await ask(tool, args);
    assert.deepEqual(answer.error, { code: 'forbidden_target', message: notGranted(G) }, `${tool}: ${text}`);
  }
  await settle(300);
  assert.equal(clicksOf(successor), successorClicks, 'nothing reached the window that took the id');
});
