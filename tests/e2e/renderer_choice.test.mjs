// The renderer the program hands its web processes: shared memory on a machine without a GPU
// render node, the engine's own choice where there is one, and always a setting the user made.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import { appBinary, waitForBridge } from './lib/app.mjs';
import { descendants, findDescendantRunning } from './lib/proc.mjs';
import { hasRenderNode } from './lib/render-node.mjs';
import { launch } from './lib/webdriver.mjs';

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

describe('renderer choice', () => {
  const cases = [
    { what: 'left to the program', user: undefined, expected: hasRenderNode() ? null : '1' },
    { what: 'the user asked for DMA-BUF', user: '0', expected: '0' },
  ];
  for (const { what, user, expected } of cases) {
    test(`${what}: the web process gets ${expected === null ? 'no setting' : expected}`, async () => {
      const env = { ...process.env };
      delete env[VARIABLE];
      if (user !== undefined) env[VARIABLE] = user;
      const app = await launch({ binary: appBinary(), args: ['--automation'], env });
      try {
        await waitForBridge(app.session);
        const appPid = findDescendantRunning(app.driver.pid, appBinary());
        assert.ok(appPid, 'the program under the driver');
        assert.equal(webProcessSetting(appPid), expected);
      } finally {
        await app.close();
      }
    });
  }
});
