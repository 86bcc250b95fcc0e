// The service's side of tool requests in the computer-use tests: one request and its answer,
// requests sent without waiting so that a later one arrives while an earlier one runs, and
// the listed window of a fixture once it shows.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';

import { eventually } from './app.mjs';
import { DesktopSession } from './desktop_session.mjs';

export class ToolPeer {
  constructor(peer) {
    this.peer = peer;
  }

  async ask(tool, args = {}) {
    const { answer, text } = await this.peer.request(tool, args, { timeoutMs: 30_000 });
    return { answer, text };
  }

  // Sends a request without waiting for its answer; the answers come back in order.
  send(tool, args) {
    const id = `${tool}-${Math.random().toString(36).slice(2)}`;
    this.peer.sendText(JSON.stringify({ id, tool, args }));
    return id;
  }

  async answerTo(id) {
    const text = await this.peer.nextText({ timeoutMs: 30_000 });
    const answer = JSON.parse(text);
    assert.equal(answer.id, id, text);
    return answer;
  }

  async windowOf(fixture, { timeoutMs = 20_000 } = {}) {
    return eventually(async () => {
      if (!fixture.state()) return false;
      const { answer } = await this.ask('window.list');
      return answer.ok && answer.result.windows.find((window) => window.title === fixture.title && window.available);
    }, { timeoutMs, what: `the window «${fixture.title}» in window.list` });
  }

  // The first element of that role a search for the query answers.
  async find(window, query, role) {
    return eventually(async () => {
      const { answer } = await this.ask('find_element', { window_id: window.window_id, query });
      return answer.ok && answer.result.refs.find((ref) => ref.role === role);
    }, { timeoutMs: 20_000, what: `${role} «${query}» in window ${window.window_id}` });
  }
}

// "N de M caracteres foram digitados": how many characters a refused typing posted.
export const typedCount = (message) => Number(message.match(/ (\d+) de (\d+) caracteres foram digitados/)?.[1]);

// The real application with its channel on the stand-in service, started before the file's
// tests and closed after them: `session` (lib/desktop_session.mjs) and its `tools`.
export function toolSession() {
  const context = { session: undefined, tools: undefined };
  before(async () => {
    context.session = await DesktopSession.start();
    context.tools = new ToolPeer(context.session.peer);
  });
  after(() => context.session?.close());
  return context;
}
