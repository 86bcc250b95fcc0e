// The plain-Xlib "other client" of the computer-use tests (tests/fixtures/other_client): a red
// child window, a reparented window, an XEmbed plug or a popup set against the granted window,
// or a key grab, with a log of every button and key press it received (sent ones included).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { eventually } from './app.mjs';

let started = 0;

export class OtherClient {
  // args: the form and its arguments, e.g. ['child', parentId, x, y, width, height].
  constructor(...args) {
    const binary = process.env.NORVALESK_OTHER_CLIENT;
    assert.ok(binary && existsSync(binary), `NORVALESK_OTHER_CLIENT must name the other client (got ${binary})`);
    started += 1;
    this.logFile = path.join(process.env.NORVALESK_TEST_RUN, `other-client-${process.pid}-${started}.log`);
    this.child = spawn(binary, [this.logFile, ...args.map(String)], { stdio: ['ignore', 'ignore', 'inherit'] });
    this.exited = new Promise((resolve) => this.child.once('exit', resolve));
  }
  lines() {
    return existsSync(this.logFile) ? readFileSync(this.logFile, 'utf8').split('\n').filter(Boolean) : [];
  }
  // The X id of its window (the root for a grab), once it stands.
  async ready() {
    const line = await eventually(() => this.lines().find((entry) => entry.startsWith('ready ')), {
      timeoutMs: 10_000,
      what: 'the other client ready',
    });
    return Number(line.split(' ')[1]);
  }
  presses() {
    return this.lines().filter((line) => line.startsWith('press '));
  }
  keys() {
    return this.lines().filter((line) => line.startsWith('key ')).map((line) => line.slice(4));
  }
  signal(name) {
    this.child.kill(name);
  }
  async close() {
    if (this.child.exitCode === null) this.child.kill('SIGTERM');
    await this.exited;
  }
}
