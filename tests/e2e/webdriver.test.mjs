// The WebDriver client itself, checked against Debian's MiniBrowser so that a failure of an
// application test can be told apart from a failure of the client.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { Driver, WebDriverError, launch } from './lib/webdriver.mjs';

const MINIBROWSER = process.env.NORVALESK_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const page = (html) => `data:text/html;charset=utf-8,${encodeURIComponent(html)}`;

describe('WebDriver client against MiniBrowser', { skip: !existsSync(MINIBROWSER) && `no MiniBrowser at ${MINIBROWSER}` }, () => {
  let browser;
  before(async () => {
    browser = await launch({ binary: MINIBROWSER, args: ['--automation'] });
  });
  after(async () => {
    await browser?.close();
  });

  test('navigates and reads title and URL', async () => {
    const url = page('<title>Primeira página</title><p>olá</p>');
    await browser.session.navigate(url);
    assert.equal(await browser.session.title(), 'Primeira página');
    assert.equal(await browser.session.url(), url);
  });

  test('synchronous scripts receive arguments and answer JSON values', async () => {
    const cases = [
      ['return arguments[0] + arguments[1]', [2, 3], 5],
      ['return arguments[0].toUpperCase()', ['ação'], 'AÇÃO'],
      ['return {list: arguments[0], none: null}', [[1, 'a', true]], { list: [1, 'a', true], none: null }],
      ['return undefined', [], null],
    ];
    for (const [script, args, expected] of cases) {
      assert.deepEqual(await browser.session.execute(script, ...args), expected, script);
    }
  });

  test('asynchronous scripts answer through the appended callback', async () => {
    const value = await browser.session.executeAsync(
      'const [n, done] = arguments; setTimeout(() => done(n * 2), 50);',
      21,
    );
    assert.equal(value, 42);
    const resolved = await browser.session.executeAsync(
      'const done = arguments[arguments.length - 1]; Promise.resolve("ok").then(done);',
    );
    assert.equal(resolved, 'ok');
  });

  test('a throwing script becomes a WebDriverError naming the page error', async () => {
    await assert.rejects(browser.session.execute('throw new Error("falhou aqui")'), (error) => {
      assert.ok(error instanceof WebDriverError);
      assert.equal(error.error, 'javascript error');
      assert.match(error.message, /falhou aqui/);
      assert.match(error.message, /POST \/session\/.*\/execute\/sync/);
      return true;
    });
  });

  test('an asynchronous script that never answers times out with the script time-out', async () => {
    await browser.session.setTimeouts({ script: 300 });
    try {
      const started = Date.now();
      await assert.rejects(browser.session.executeAsync('/* never calls back */'), (error) => {
        assert.ok(error instanceof WebDriverError);
        assert.equal(error.error, 'script timeout');
        return true;
      });
      assert.ok(Date.now() - started < 10_000);
    } finally {
      await browser.session.setTimeouts({ script: 30_000 });
    }
  });

  test('clicks an element as a user gesture', async () => {
    const { session } = browser;
    await session.navigate(page('<button id="b" style="width:200px;height:50px">b</button>'));
    await session.execute(
      `window.clicks = [];
       document.getElementById('b').addEventListener('click', (e) => window.clicks.push([e.isTrusted, navigator.userActivation.isActive]));`,
    );
    await session.clickElement(await session.findElement('#b'));
    assert.deepEqual(await session.execute('return window.clicks'), [[true, true]]);
    await assert.rejects(session.findElement('#missing'), (error) => error.error === 'no such element');
  });

  test('opens, lists, switches and closes windows', async () => {
    const { session } = browser;
    const first = await session.windowHandle();
    await session.navigate(page('<title>um</title>'));
    const second = await session.newWindow();
    assert.deepEqual(new Set(await session.windowHandles()), new Set([first, second]));
    await session.switchToWindow(second);
    await session.navigate(page('<title>dois</title>'));
    assert.equal(await session.title(), 'dois');
    await session.switchToWindow(first);
    assert.equal(await session.title(), 'um');
    await session.switchToWindow(second);
    await session.closeWindow();
    assert.deepEqual(await session.windowHandles(), [first]);
    await session.switchToWindow(first);
    await assert.rejects(session.switchToWindow(second), (error) => error.error === 'no such window');
  });
});

describe('screenshots', { skip: !existsSync(MINIBROWSER) && `no MiniBrowser at ${MINIBROWSER}` }, () => {
  // WebKit takes screenshots only with its DMA-BUF renderer on.
  let browser;
  before(async () => {
    const env = { ...process.env, WEBKIT_DISABLE_DMABUF_RENDERER: '0' };
    browser = await launch({ binary: MINIBROWSER, args: ['--automation'], env });
  });
  after(async () => {
    await browser?.close();
  });

  test('takes a PNG of the viewport with the page\'s pixels', async () => {
    const { session } = browser;
    await session.navigate(page('<body style="margin:0;background:rgb(0,170,0)"></body>'));
    const centrePixel = (png) =>
      session.executeAsync(
        `const [src, done] = arguments;
         const img = new Image();
         img.onload = () => {
           const c = document.createElement('canvas');
           c.width = img.width; c.height = img.height;
           const g = c.getContext('2d');
           g.drawImage(img, 0, 0);
           done([...g.getImageData(img.width >> 1, img.height >> 1, 1, 1).data]);
         };
         img.onerror = () => done('not an image');
         img.src = src;`,
        `data:image/png;base64,${png.toString('base64')}`,
      );
    // The load event can come before the first frame is painted: allow a few frames.
    let png;
    let pixel;
    for (let attempt = 0; attempt < 20; attempt++) {
      await session.executeAsync('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))');
      png = await session.screenshot();
      pixel = await centrePixel(png);
      if (pixel[1] === 170) break;
    }
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], await session.execute('return [innerWidth, innerHeight]'));
    assert.deepEqual(pixel, [0, 170, 0, 255]);
  });
});

describe('driver lifecycle', () => {
  test('stop ends the driver process and later requests fail clearly', async () => {
    const driver = await Driver.start();
    assert.equal((await driver.request('GET', '/status')).ready, true);
    await driver.stop();
    assert.equal(driver.running, false);
    await assert.rejects(driver.request('GET', '/status', undefined, { timeoutMs: 1000 }), (error) => {
      assert.ok(error instanceof WebDriverError);
      assert.match(error.message, /^GET \/status: /);
      return true;
    });
  });

  test('a browser that cannot be started fails the new session', async () => {
    const driver = await Driver.start();
    try {
      await assert.rejects(
        driver.newSession({ binary: '/nonexistent/browser', timeoutMs: 15_000 }),
        (error) => {
          assert.ok(error instanceof WebDriverError);
          assert.equal(error.error, 'session not created');
          assert.match(error.message, /^POST \/session: session not created: .*\/nonexistent\/browser/);
          return true;
        },
      );
    } finally {
      await driver.stop();
    }
  });
});
