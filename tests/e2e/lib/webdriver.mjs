// A small W3C WebDriver client for WebKitWebDriver: enough to start a browser (or our
// application) under automation, run scripts in its pages and look at its windows.
import { spawn } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import net from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

const DRIVER = process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver';
const OUTPUT_LIMIT = 64 * 1024;

// The W3C key codes of the special keys the tests press.
export const KEYS = Object.freeze({ Enter: '\uE007', Control: '\uE009', Alt: '\uE00A', Space: '\uE00D' });

export class WebDriverError extends Error {
  constructor(message, { error, status, command, driverOutput } = {}) {
    super(message);
    this.name = 'WebDriverError';
    this.error = error; // the WebDriver error code, e.g. "javascript error", "timeout"
    this.status = status;
    this.command = command;
    this.driverOutput = driverOutput;
  }
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Every driver still running when node exits is killed, whatever way the tests ended.
const liveDrivers = new Set();
process.on('exit', () => {
  for (const child of liveDrivers) child.kill('SIGKILL');
});

export class Driver {
  #child;
  #output = '';
  #exited;

  constructor(child, port, env) {
    this.#child = child;
    this.env = env;
    this.port = port;
    this.baseUrl = `http://127.0.0.1:${port}`;
    const keep = (chunk) => {
      this.#output = (this.#output + chunk.toString()).slice(-OUTPUT_LIMIT);
      if (process.env.NORVALESK_E2E_VERBOSE) process.stderr.write(chunk);
    };
    child.stdout.on('data', keep);
    child.stderr.on('data', keep);
    this.#exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => {
        liveDrivers.delete(child);
        resolve({ code, signal });
      });
    });
    liveDrivers.add(child);
  }

  // What the driver and the browsers it started wrote so far (the last 64 KiB).
  get output() {
    return this.#output;
  }

  get pid() {
    return this.#child.pid;
  }

  get running() {
    return this.#child.exitCode === null && this.#child.signalCode === null;
  }

  // `env` is the environment of the driver and so of the browsers it starts; `args` are further
  // driver options (--target=HOST:PORT drives a browser that is already running).
  static async start({ timeoutMs = 10_000, attempts = 3, env = process.env, args = [] } = {}) {
    let lastError;
    for (let attempt = 0; attempt < attempts; attempt++) {
      const port = await freePort();
      const child = spawn(DRIVER, [`--port=${port}`, ...args], { stdio: ['ignore', 'pipe', 'pipe'], env });
      const spawned = new Promise((resolve, reject) => {
        child.once('spawn', resolve);
        child.once('error', reject);
      });
      try {
        await spawned;
      } catch (error) {
        throw new WebDriverError(`cannot start ${DRIVER}: ${error.message}`);
      }
      const driver = new Driver(child, port, env);
      try {
        await driver.#waitReady(timeoutMs);
        return driver;
      } catch (error) {
        lastError = error;
        await driver.stop();
        // Another process may have taken the port between our probe and the driver's bind.
      }
    }
    throw lastError;
  }

  async #waitReady(timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if (!this.running) {
        throw new WebDriverError(`${DRIVER} exited before it was ready`, { driverOutput: this.output });
      }
      try {
        const status = await this.request('GET', '/status', undefined, { timeoutMs: 1000 });
        if (status?.ready) return;
      } catch {
        // not listening yet
      }
      await sleep(50);
    }
    throw new WebDriverError(`${DRIVER} was not ready within ${timeoutMs} ms`, { driverOutput: this.output });
  }

  // One WebDriver command; answers the response's "value" or throws a WebDriverError.
  async request(method, path, body, { timeoutMs = 30_000 } = {}) {
    const command = `${method} ${path}`;
    let response;
    try {
      response = await fetch(this.baseUrl + path, {
        method,
        headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeoutMs),
      });
    } catch (error) {
      const reason = error.name === 'TimeoutError' ? `no answer within ${timeoutMs} ms` : error.message;
      throw new WebDriverError(`${command}: ${reason}`, { command, error: 'timeout', driverOutput: this.output });
    }
    const text = await response.text();
    let payload;
    try {
      payload = JSON.parse(text);
    } catch {
      throw new WebDriverError(`${command}: HTTP ${response.status} with a body that is not JSON: ${text.slice(0, 200)}`, {
        command,
        status: response.status,
      });
    }
    const value = payload?.value;
    // Errors always come with a 4xx/5xx status; a 200 answer whose value happens to have an
    // "error" field is a script's result.
    if (!response.ok) {
      const code = value?.error ?? `HTTP ${response.status}`;
      throw new WebDriverError(`${command}: ${code}: ${value?.message ?? text.slice(0, 200)}`, {
        command,
        status: response.status,
        error: code,
        driverOutput: this.output,
      });
    }
    return value;
  }

  // Starts a browser with the given options and opens a session on it.
  async newSession({ binary, args = [], timeoutMs = 30_000, scriptTimeoutMs = 30_000 } = {}) {
    const capabilities = {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args },
        timeouts: { script: scriptTimeoutMs, pageLoad: timeoutMs },
      },
    };
    const value = await this.request('POST', '/session', { capabilities }, { timeoutMs });
    return new Session(this, value.sessionId, value.capabilities, scriptTimeoutMs);
  }

  async stop({ timeoutMs = 5000 } = {}) {
    if (!this.running) return this.#exited;
    this.#child.kill('SIGTERM');
    const timer = setTimeout(() => this.#child.kill('SIGKILL'), timeoutMs);
    const result = await this.#exited;
    clearTimeout(timer);
    return result;
  }
}

// What a script may take beyond the page's own limit before the driver has answered for it.
const SCRIPT_ANSWER_SLACK_MS = 10_000;

export class Session {
  #driver;
  #deleted = false;
  #scriptTimeoutMs;

  constructor(driver, id, capabilities, scriptTimeoutMs = 30_000) {
    this.#driver = driver;
    this.id = id;
    this.capabilities = capabilities;
    this.#scriptTimeoutMs = scriptTimeoutMs;
  }

  get driver() {
    return this.#driver;
  }

  #call(method, path, body, options) {
    return this.#driver.request(method, `/session/${this.id}${path}`, body, options);
  }

  // Runs a function body in the current page; `arguments` holds args, its result is answered.
  execute(script, ...args) {
    return this.#call('POST', '/execute/sync', { script, args }, this.#scriptCall());
  }

  // As execute, with a callback appended to `arguments` that answers the call.
  executeAsync(script, ...args) {
    return this.#call('POST', '/execute/async', { script, args }, this.#scriptCall());
  }

  // A script runs up to the session's script limit: the request waits that long, and a little more.
  #scriptCall() {
    return { timeoutMs: Math.max(30_000, this.#scriptTimeoutMs + SCRIPT_ANSWER_SLACK_MS) };
  }

  // The element reference of the first match of a CSS selector.
  async findElement(selector) {
    const found = await this.#call('POST', '/element', { using: 'css selector', value: selector });
    return Object.values(found)[0];
  }

  // A real click (a user gesture for the page) in the middle of the element.
  clickElement(element) {
    return this.#call('POST', `/element/${element}/click`, {});
  }

  // Types `text` into the element as key presses (W3C key codes such as "\uE007" for Enter
  // included); for a file input, `text` is the path of the file to choose.
  sendKeysToElement(element, text) {
    return this.#call('POST', `/element/${element}/value`, { text });
  }

  // W3C input actions: `actions` is the list of input sources with their ticks.
  performActions(actions) {
    return this.#call('POST', '/actions', { actions });
  }

  // A chord on the keyboard, e.g. pressKeys(KEYS.Control, 'k'): each key goes down in order,
  // then all come up in reverse.
  pressKeys(...keys) {
    const down = keys.map((value) => ({ type: 'keyDown', value }));
    const up = keys.toReversed().map((value) => ({ type: 'keyUp', value }));
    return this.performActions([{ type: 'key', id: 'keyboard', actions: [...down, ...up] }]);
  }

  // The open user prompt (window.alert/confirm/prompt): its text, and accepting it.
  alertText() {
    return this.#call('GET', '/alert/text');
  }

  acceptAlert() {
    return this.#call('POST', '/alert/accept', {});
  }

  async setTimeouts({ script, pageLoad, implicit }) {
    await this.#call('POST', '/timeouts', { script, pageLoad, implicit });
    if (script !== undefined) this.#scriptTimeoutMs = script;
  }

  title() {
    return this.#call('GET', '/title');
  }

  url() {
    return this.#call('GET', '/url');
  }

  navigate(url) {
    return this.#call('POST', '/url', { url });
  }

  windowHandle() {
    return this.#call('GET', '/window');
  }

  windowHandles() {
    return this.#call('GET', '/window/handles');
  }

  // Opens a new top-level browsing context; answers its handle.
  async newWindow(type = 'window') {
    return (await this.#call('POST', '/window/new', { type })).handle;
  }

  closeWindow() {
    return this.#call('DELETE', '/window');
  }

  switchToWindow(handle) {
    return this.#call('POST', '/window', { handle });
  }

  windowRect() {
    return this.#call('GET', '/window/rect');
  }

  // PNG of the current page's viewport; written to `path` when one is given.
  // WebKit answers no screenshot at all on its shared-memory renderer, hence the short
  // time-out and the hint. WEBKIT_DISABLE_DMABUF_RENDERER=1 selects it, and so does our
  // program by itself on a machine without a GPU when the variable is unset; only 0 rules it out.
  async screenshot(path, { timeoutMs = 10_000 } = {}) {
    let data;
    try {
      data = await this.#call('GET', '/screenshot', undefined, { timeoutMs });
    } catch (error) {
      if (error.error === 'timeout' && this.#driver.env.WEBKIT_DISABLE_DMABUF_RENDERER !== '0') {
        error.message += ' (WebKit takes no screenshots on its shared-memory renderer: start the driver with WEBKIT_DISABLE_DMABUF_RENDERER=0)';
      }
      throw error;
    }
    const png = Buffer.from(data, 'base64');
    if (path) await writeFile(path, png);
    return png;
  }

  // Polls `probe` (a function body run by execute) until it answers something truthy.
  async waitFor(probe, { timeoutMs = 10_000, intervalMs = 50, what = 'condition' } = {}, ...args) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await this.execute(probe, ...args);
        if (last) return last;
      } catch (error) {
        last = error.message;
      }
      if (Date.now() >= deadline) throw new WebDriverError(`${what} not reached within ${timeoutMs} ms (last: ${JSON.stringify(last)})`);
      await sleep(intervalMs);
    }
  }

  async delete({ timeoutMs = 10_000 } = {}) {
    if (this.#deleted) return;
    this.#deleted = true;
    await this.#call('DELETE', '', undefined, { timeoutMs });
  }
}

// The driver picks the port of the browser's inspector on its own; a program started beside this
// one (ctest runs several at once) may bind it first, and the session then never starts.
const INSPECTOR_PORT_TAKEN = /remote inspector server[^\n]*Address already in use/;

// Starts a driver and a session on `binary`, or, with `target` ("HOST:PORT", the address the
// browser's WEBKIT_INSPECTOR_SERVER names), on a browser that already runs; `close()` always ends
// both, even after failures.
export async function launch(options = {}) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await launchOnce(options);
    } catch (error) {
      if (attempt === 3 || !INSPECTOR_PORT_TAKEN.test(error?.driverOutput ?? '')) throw error;
    }
  }
}

async function launchOnce({ binary, args = [], timeoutMs, scriptTimeoutMs, env, target }) {
  const driver = await Driver.start({ env, args: target ? [`--target=${target}`] : [] });
  let session;
  try {
    session = await driver.newSession({ binary, args, timeoutMs, scriptTimeoutMs });
  } catch (error) {
    await driver.stop();
    throw error;
  }
  const close = async () => {
    try {
      await session.delete();
    } catch {
      // the browser may be gone already; stopping the driver is what matters
    } finally {
      await driver.stop();
    }
  };
  return { driver, session, close };
}
