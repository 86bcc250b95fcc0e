// A grant narrowed while a long text is typed stops the typing at its next batch, as a stop
// does, in the real application and GTK windows of our own that log what reaches them. This
// file plays the service (tests/service/desktop-channel.mjs). Needs --wm --dbus and
// NORVALESK_GTK_FIXTURE.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Fixture } from './lib/gtk_fixture.mjs';
import { toolSession, typedCount } from './lib/tool_peer.mjs';

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const LONG_TEXT = 'Contestação com documentos e rol de testemunhas. '.repeat(12).slice(0, 560);

const desktop = toolSession();

test('a grant that no longer holds the window being typed into stops the typing at its next batch', async () => {
  const other = new Fixture('Janela que fica');
  desktop.session.track(other);
  const B = await desktop.tools.windowOf(other);

  for (const [what, narrowed] of [['only the other window', [B.window_id]], ['nothing', []]]) {
    const typedInto = new Fixture(`Janela que sai do escopo (${what})`);
    desktop.session.track(typedInto);
    const A = await desktop.tools.windowOf(typedInto);
    assert.equal((await desktop.tools.ask('session.update', { scope: { window_ids: [A.window_id, B.window_id] } })).answer.ok, true);
    await desktop.tools.ask('window.list');
    assert.equal((await desktop.tools.ask('window.focus', { window_id: A.window_id })).answer.ok, true);
    await settle(200);
    const field = await desktop.tools.find(A, 'Nome', 'AXTextField');

    const typing = desktop.tools.send('keyboard.type', { element_ref: field.element_ref, text: LONG_TEXT });
    await settle(150);
    const update = desktop.tools.send('session.update', { scope: { window_ids: narrowed } });
    const stopped = await desktop.tools.answerTo(typing);
    assert.equal(stopped.ok, false, `${what}: ${JSON.stringify(stopped)}`);
    assert.equal(stopped.error.code, 'forbidden_target', stopped.error.message);
    assert.match(stopped.error.message, /saiu do escopo concedido/, what);
    const typed = typedCount(stopped.error.message);
    assert.ok(typed < LONG_TEXT.length, `${what}: ${stopped.error.message}`);
    assert.deepEqual((await desktop.tools.answerTo(update)).result, { granted_windows: narrowed.length, session: 'active' });
    await settle(500);
    assert.equal(typedInto.state().entry, LONG_TEXT.slice(0, typed), `${what}: the field holds what the answer says was typed`);
    assert.equal(other.state().keys, 0, 'no key reached the window that stayed granted');
  }
});
