// The renderer the program hands its web processes: shared memory on a machine without a GPU
// render node, the engine's own choice where there is one, and always a setting the user made; and
// the form of the theme the pages are told to draw with it (the root's data-renderer): stepped
// motions and opaque floating panels in shared memory, the smooth motions and glass elsewhere.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import { appBinary, waitForBridge } from './lib/app.mjs';
import { descendants, findDescendantRunning } from './lib/proc.mjs';
import { hasRenderNode } from './lib/render-node.mjs';
import { launch } from './lib/webdriver.mjs';
import { closeOnStandIn, COMPLETED_PROFILE, freshPage, openOnStandIn } from './lib/workspace.mjs';

const VARIABLE = 'WEBKIT_DISABLE_DMABUF_RENDERER';

// The variable as the page's web process was started with it (null when unset).
function webProcessSetting(appPid) {
  for (const pid of descendants(appPid)) {
    let comm;
    try {
      comm = readFileSync(`/proc/${pid}/comm`, 'utf8');
    } catch {
      continue;
    }
    if (!comm.startsWith('WebKitWebProces')) continue;
    const entry = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').find((line) => line.startsWith(`${VARIABLE}=`));
    return entry === undefined ? null : entry.slice(VARIABLE.length + 1);
  }
  throw new Error('no web process under the program');
}

// The engine composites in shared memory for any value but "0".
const formOf = (setting) => (setting !== null && setting !== '0' ? 'shared-memory' : 'engine-default');
// What the workspace's composer halo turns with in each form.
const HALO_TIMING = { 'shared-memory': 'steps(11)', 'engine-default': 'linear' };

// Set by the bridge the shell injects once the root element exists, before the page's own scripts.
const PAGE_FORM = "return document.documentElement.getAttribute('data-renderer')";

const cases = [
  { what: 'left to the program', user: undefined, expected: hasRenderNode() ? null : '1' },
  { what: 'the user asked for DMA-BUF', user: '0', expected: '0' },
  { what: 'the user turned DMA-BUF off', user: '1', expected: '1' },
];

function environment(user) {
  const env = { ...process.env };
  delete env[VARIABLE];
  if (user !== undefined) env[VARIABLE] = user;
  return env;
}

describe('renderer choice', () => {
  for (const { what, user, expected } of cases) {
    test(`${what}: the web process gets ${expected === null ? 'no setting' : expected}, the page the ${formOf(expected)} form`, async () => {
      const app = await launch({ binary: appBinary(), args: ['--automation'], env: environment(user) });
      try {
        await waitForBridge(app.session);
        const appPid = findDescendantRunning(app.driver.pid, appBinary());
        assert.ok(appPid, 'the program under the driver');
        assert.equal(webProcessSetting(appPid), expected);
        assert.equal(await app.session.execute(PAGE_FORM), formOf(expected));
      } finally {
        await app.close();
      }
    });
  }
});

const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

describe('the workspace draws the form of its renderer', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  for (const { what, user, expected } of cases) {
    test(`${what}: the composer halo turns with ${HALO_TIMING[formOf(expected)]}`, async () => {
      let app;
      let standIn;
      try {
        // Merged over this process's environment; an undefined value leaves the variable out.
        ({ app, standIn } = await openOnStandIn({ env: { [VARIABLE]: user } }));
        await freshPage(app.session, standIn, { profile: COMPLETED_PROFILE, name: 'Início' });
        const drawn = await app.session.waitFor(
          `const halo = document.querySelector('.composer-halo');
           return halo && { form: document.documentElement.getAttribute('data-renderer'), halo: getComputedStyle(halo).animationTimingFunction };`,
          { timeoutMs: 20_000, what: 'the composer halo' },
        );
        assert.deepEqual(drawn, { form: formOf(expected), halo: HALO_TIMING[formOf(expected)] });
      } finally {
        await closeOnStandIn(app, standIn);
      }
    });
  }
});
