// Links and the system browser in the real workspace (development identity, stand-in service):
// the page's own https links open there on a real click; a framed document's links never do,
// whether they send a Referer or not (rel="noreferrer") and whichever frame they target (_top,
// _blank), in a frame sandboxed as the documents preview's or in a plain one.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { closeOnStandIn, COMPLETED_PROFILE, freshPage, openOnStandIn } from './lib/workspace.mjs';
import { eventually, installFakeOpener } from './lib/app.mjs';

const PREVIEW_SANDBOX = 'allow-scripts allow-same-origin';
const LINK_HEIGHT = 60;
// Each link is a block of its own, one under the other, so a click at its middle lands on it; a
// click reports itself to the page around the frame, so the test knows it reached the link.
const FRAMED = `<!doctype html><meta charset="utf-8"><style>body{margin:0}a{display:block;height:${LINK_HEIGHT}px}</style>
<a id="noreferrer" href="https://example.org/noreferrer" rel="noreferrer">sem referência</a>
<a id="top" href="https://example.org/top" target="_top">no topo</a>
<a id="top-noreferrer" href="https://example.org/top-noreferrer" target="_top" rel="noreferrer">no topo, sem referência</a>
<a id="blank" href="https://example.org/blank" target="_blank" rel="noopener noreferrer">nova janela</a>
<a id="referer" href="https://example.org/referer">com referência</a>
<script>document.addEventListener('click', (e) => parent.postMessage({ clicked: e.target.id, trusted: e.isTrusted }, '*'), true);</script>`;
const FRAMED_LINKS = ['noreferrer', 'top', 'top-noreferrer', 'blank', 'referer'];

const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

describe('links and the system browser', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  let app;
  let session;
  let standIn;
  let opener;
  let site;
  let origin;

  before(async () => {
    site = createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      response.end(FRAMED);
    });
    await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${site.address().port}`;
    opener = await installFakeOpener();
    ({ app, session, standIn } = await openOnStandIn({ env: opener.env }));
    await freshPage(session, standIn, { profile: COMPLETED_PROFILE, name: 'Meus casos' });
    await session.execute(`window.__frameClicks = [];
      addEventListener('message', (e) => { if (e.data && e.data.clicked) window.__frameClicks.push(e.data); });`);
  });
  after(async () => {
    await closeOnStandIn(app, standIn);
    site?.close();
  });

  // A real pointer click at a point of the window's viewport.
  const clickAt = (x, y) =>
    session.performActions([{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    }]);

  // A new frame over the page at its top left corner; answers the frame's box once it has loaded.
  const addFrame = (sandbox, address) =>
    session.executeAsync(
      `const [sandbox, address, done] = arguments;
       document.getElementById('links-frame')?.remove();
       const frame = document.createElement('iframe');
       frame.id = 'links-frame';
       if (sandbox !== null) frame.setAttribute('sandbox', sandbox);
       frame.style.cssText = 'position: fixed; left: 40px; top: 40px; width: 320px; height: 320px; border: 0; z-index: 2147483647; background: white';
       frame.onload = () => { const box = frame.getBoundingClientRect(); done({ x: box.x, y: box.y }); };
       frame.src = address;
       document.body.append(frame);`,
      sandbox,
      address,
    );

  for (const [label, sandbox] of [['sandboxed as the preview', PREVIEW_SANDBOX], ['without a sandbox', null]]) {
    test(`a frame's links, ${label}, never reach the system browser`, async () => {
      for (const [index, id] of FRAMED_LINKS.entries()) {
        // A frame of its own for each link: the one before may have navigated it.
        const box = await addFrame(sandbox, `${origin}/links.html?${id}`);
        const clicksBefore = (await session.execute('return window.__frameClicks.length'));
        await clickAt(box.x + 60, box.y + index * LINK_HEIGHT + LINK_HEIGHT / 2);
        const clicked = await eventually(
          async () => (await session.execute('return window.__frameClicks.slice(arguments[0])', clicksBefore))[0],
          { what: `the click on the frame's ${id} link` },
        );
        assert.deepEqual(clicked, { clicked: id, trusted: true });
        // What a navigation of the frame, of the view or of a new window would have handed over by now.
        await sleep(1000);
        assert.deepEqual(await opener.opened(), [], id);
        assert.equal(await session.url(), 'norvalesk://localhost/index.html', id);
      }
      assert.equal((await session.windowHandles()).length, 1);
    });
  }

  test("the page's own https links open in the system browser on a real click only", async () => {
    await session.execute(`document.getElementById('links-frame')?.remove();
      for (const [id, target] of [['own-blank', '_blank'], ['own-plain', null]]) {
        const link = document.createElement('a');
        link.id = id;
        link.href = 'https://example.org/' + id;
        link.textContent = id;
        if (target) { link.target = target; link.rel = 'noopener noreferrer'; }
        link.style.cssText = 'position: fixed; left: 40px; top: ' + (id === 'own-blank' ? 40 : 120) + 'px; width: 200px; height: 40px; display: block; z-index: 2147483647; background: white';
        document.body.append(link);
      }`);
    // A script's click is no person's.
    await session.execute("document.getElementById('own-blank').click(); document.getElementById('own-plain').click();");
    await sleep(1000);
    assert.deepEqual(await opener.opened(), []);
    await clickAt(100, 60);
    await eventually(async () => (await opener.opened()).length === 1, { what: 'the first link in the browser' });
    await clickAt(100, 140);
    await eventually(async () => (await opener.opened()).length === 2, { what: 'the second link in the browser' });
    assert.deepEqual(await opener.opened(), ['https://example.org/own-blank', 'https://example.org/own-plain']);
    assert.equal(await session.url(), 'norvalesk://localhost/index.html');
    assert.equal((await session.windowHandles()).length, 1);
  });
});
