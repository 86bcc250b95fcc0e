// What the computer-use tests ask of the program over its command channel, as the service
// would: windows listed and granted, raised, searched and pictured, and the fixture windows
// (tests/fixtures) the session closes at the end.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before } from 'node:test';

import { eventually } from './app.mjs';
import { DesktopSession } from './desktop_session.mjs';
import { Fixture } from './gtk_fixture.mjs';
import { OtherClient } from './other_client.mjs';

const run = promisify(execFile);
export const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const centre = ({ bounds }) => ({ x: bounds.x + bounds.width / 2, y: bounds.y + bounds.height / 2 });
// A screen point as a point of the window's last picture.
export const pictured = (picture, point) => ({
  x: ((point.x - picture.bounds.x) * picture.width) / picture.bounds.width,
  y: ((point.y - picture.bounds.y) * picture.height) / picture.bounds.height,
});

// The pointer actions at a point of a window's picture.
const pointActions = (window, point) => [
  ['click', 'mouse.click', { window_id: window.window_id, ...point }],
  ['double click', 'mouse.click', { window_id: window.window_id, ...point, double: true }],
  ['scroll', 'mouse.scroll', { window_id: window.window_id, ...point, direction: 'down' }],
];

export class GrantDriver {
  constructor(session) {
    this.session = session;
  }

  async ask(tool, args = {}) {
    const { answer, text } = await this.session.peer.request(tool, args, { timeoutMs: 30_000 });
    return { answer, text };
  }

  fixture(title, form) {
    const started = new Fixture(title, form);
    this.session.track(started);
    return started;
  }

  otherClient(...args) {
    const started = new OtherClient(...args);
    this.session.track(started);
    return started;
  }

  async windowOf(started, title = started.title) {
    return eventually(async () => {
      if (!started.state()) return false;
      const { answer } = await this.ask('window.list');
      return answer.ok && answer.result.windows.find((window) => window.title === title && window.available);
    }, { timeoutMs: 15_000, what: `the window «${title}» in window.list` });
  }

  async grant(...windows) {
    const scope = { window_ids: windows.map((window) => window.window_id), vision_frames: 50 };
    const { answer, text } = await this.ask('session.update', { scope });
    assert.equal(answer.ok, true, text);
    await this.ask('window.list');
  }

  async raise(window) {
    const { answer, text } = await this.ask('window.focus', { window_id: window.window_id });
    assert.equal(answer.ok, true, text);
    await settle(200);
  }

  async find(window, query, role) {
    return eventually(async () => {
      const { answer } = await this.ask('find_element', { window_id: window.window_id, query });
      return answer.ok && answer.result.refs.find((ref) => ref.role === role);
    }, { timeoutMs: 15_000, what: `${role} «${query}» in window ${window.window_id}` });
  }

  async capture(window) {
    const { answer, text } = await this.ask('screen.capture', { mode: 'pixels', window_id: window.window_id, ask: 'o formulário' });
    assert.equal(answer.ok, true, text.slice(0, 300));
    return answer.result;
  }

  // A granted fixture window, raised, and a picture of it at one image pixel per screen pixel.
  async grantedPicture(title) {
    const granted = this.fixture(title);
    const window = await this.windowOf(granted);
    await this.grant(window);
    await this.raise(window);
    const picture = await this.capture(window);
    assert.equal(picture.width, picture.bounds.width, 'the picture is at the scale of the screen');
    return { granted, window, picture };
  }

  // A click, a double click and a scroll at a point of the window's picture, each refused with `code`.
  async refusedAt(window, point, code, where = '') {
    for (const [what, tool, args] of pointActions(window, point)) {
      const { answer, text } = await this.ask(tool, args);
      assert.equal(answer.ok, false, `${what}${where}: ${text}`);
      assert.equal(answer.error.code, code, `${what}${where}: ${text}`);
    }
  }

  // The share of a picture's pixels that are strongly red (the other client's colour).
  async redShare(picture, name) {
    const jpeg = path.join(process.env.NORVALESK_TEST_RUN, `${name}.jpg`);
    writeFileSync(jpeg, Buffer.from(picture.data_url.split(',')[1], 'base64'));
    const { stdout } = await run('convert', [jpeg, '-fx', 'r>0.8 && g<0.3 && b<0.3 ? 1 : 0', '-format', '%[fx:mean]', 'info:']);
    return Number(stdout);
  }
}

// The program with its channel open for the file's tests, closed with its fixtures after them:
// `holder.driver` once the tests run.
export function useGrantDriver() {
  const holder = {};
  before(async () => {
    holder.session = await DesktopSession.start();
    holder.driver = new GrantDriver(holder.session);
  });
  after(() => holder.session?.close());
  return holder;
}
