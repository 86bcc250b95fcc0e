// The real application with its command channel open on our stand-in service
// (tests/service/desktop-channel.mjs), and the fixture windows a test opens: all closed together.
import assert from 'node:assert/strict';

import { invoke, startApp } from './app.mjs';
import { startDesktopChannel } from '../../service/desktop-channel.mjs';

export class DesktopSession {
  app;
  server;
  peer;
  #fixtures = [];

  static async start() {
    const session = new DesktopSession();
    try {
      session.server = await startDesktopChannel();
      session.app = await startApp();
      await session.openChannel();
    } catch (error) {
      await session.close();
      throw error;
    }
    return session;
  }

  // Starts the program's command channel and waits for it to reach the service: the new peer.
  async openChannel() {
    const started = await invoke(this.app.session, 'computer_channel_start', { url: this.server.url, token: 'tok', devUserId: null, devOrganizationId: null });
    assert.deepEqual(started, { ok: true, value: null });
    this.peer = await this.server.nextPeer();
    return this.peer;
  }

  // Fixture windows to close with the session.
  track(...fixtures) {
    this.#fixtures.push(...fixtures);
  }

  async close() {
    if (this.app) await invoke(this.app.session, 'computer_channel_stop', {}).catch(() => {});
    await this.app?.close();
    await Promise.all(this.#fixtures.map((fixture) => fixture.close().catch(() => {})));
    await this.server?.close();
  }
}
