// The GTK fixture application of the computer-use tests (tests/fixtures/gtk_fixture), started
// with a state file that says what input reached it, and xdotool for what another client does.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const xdotool = (...args) => run('xdotool', args.map(String), { timeout: 10_000 });

export class Fixture {
  // form: undefined (the form), "two", "cover", "popup", "turns", "deep" or "socket" (see the fixture's
  // main.cpp). program: the variable naming the fixture's program; NORVALESK_WEBKIT_FIXTURE is
  // the WebKitGTK page (tests/fixtures/webkit_fixture), whose state is what its page holds.
  constructor(title, form, { program = 'NORVALESK_GTK_FIXTURE' } = {}) {
    const binary = process.env[program];
    assert.ok(binary && existsSync(binary), `${program} must name the fixture (got ${binary})`);
    this.title = title;
    this.stateFile = path.join(process.env.NORVALESK_TEST_RUN, `${title.replace(/\W+/g, '-')}.json`);
    this.child = spawn(binary, [this.stateFile, title, ...(form ? [form] : [])], { stdio: ['ignore', 'ignore', 'inherit'] });
    this.exited = new Promise((resolve) => this.child.once('exit', resolve));
  }
  state() {
    try {
      return existsSync(this.stateFile) ? JSON.parse(readFileSync(this.stateFile, 'utf8')) : null;
    } catch {
      return null; // read between the write and the rename of a new state
    }
  }
  signal(name) {
    this.child.kill(name);
  }
  async close() {
    this.child.kill('SIGCONT');
    this.child.kill('SIGTERM');
    await this.exited;
  }
}
