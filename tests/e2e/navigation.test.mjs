// Pages stay on the app's own origin: a script cannot take the window elsewhere.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { installFakeOpener, startApp, waitForBridge } from './lib/app.mjs';

const LOGIN = 'norvalesk://localhost/login.html';

describe('off-origin navigation', () => {
  let app;
  let opener;
  before(async () => {
    opener = await installFakeOpener();
    app = await startApp({ env: opener.env });
  });
  after(async () => {
    await app?.close();
  });

  // A marker on the document tells "same document" from "reloaded or replaced".
  const mark = () => app.session.execute('window.__stayed = "sim"; return location.href');
  const stillMarked = () => app.session.execute('return [location.href, window.__stayed ?? null]');

  test('location.href to another site leaves the page where it is', async () => {
    assert.equal(await mark(), LOGIN);
    for (const target of ['https://example.org', 'http://example.org/', 'file:///etc/passwd', 'data:text/html,<p>x']) {
      await app.session.execute('location.href = arguments[0]', target);
      await sleep(750);
      assert.deepEqual(await stillMarked(), [LOGIN, 'sim'], target);
    }
    assert.equal((await app.session.windowHandles()).length, 1);
    // A script without a gesture from the person does not get to open the system browser either.
    assert.deepEqual(await opener.opened(), []);
  });

  test('window.open to another site opens no window', async () => {
    await app.session.execute('window.open("https://example.org/", "_blank")');
    await sleep(750);
    assert.equal((await app.session.windowHandles()).length, 1);
    assert.deepEqual(await stillMarked(), [LOGIN, 'sim']);
    assert.deepEqual(await opener.opened(), []);
  });

  test('a navigation within the app still happens in the same time', async () => {
    // Shows that the waits above were long enough for a navigation to take place.
    await app.session.execute('location.href = "login.html?again=1"');
    await sleep(750);
    await waitForBridge(app.session);
    assert.deepEqual(await stillMarked(), [`${LOGIN}?again=1`, null]);
  });
});
