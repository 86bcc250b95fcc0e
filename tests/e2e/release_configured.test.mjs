// A build configured as a release packs the updater key and the speech-model revision it was
// given: the program trusts updates signed with that key (and not the test build's), and
// provisions exactly that snapshot from the hub.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { eventually, invoke, startApp } from './lib/app.mjs';
import { startReleaseServer } from './lib/release.mjs';

const run = promisify(execFile);
const env = process.env;
const binary = env.NORVALESK_RELEASE_CHECK_BIN;
const missing = [
  'NORVALESK_RELEASE_CHECK_BIN', 'NORVALESK_RELEASE_CHECK_SECRET_KEY', 'NORVALESK_RELEASE_CHECK_REVISION',
  'NORVALESK_UPDATE_CANDIDATE', 'NORVALESK_UPDATE_CANDIDATE_VERSION', 'NORVALESK_UPDATER_TEST_SECRET_KEY',
  'NORVALESK_RELEASE_MANIFEST_URL',
].filter((name) => !env[name]);

const HUB = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'service', 'hub.mjs');
const MODEL_REPO = 'halvorund/parakeet-tdt-0.6b-v3-ptBR-VELKARDA-onnx-int8';

// The stand-in hub serving one small snapshot at `revision` only.
async function startHub(folder, revision) {
  const config = path.join(folder, 'hub.json');
  await writeFile(config, JSON.stringify({ repo: MODEL_REPO, revision, files: [{ path: 'vocab.txt', size: 4096 }] }));
  const child = spawn(process.execPath, [HUB, config], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const { port } = JSON.parse((await lines.next()).value);
  return {
    origin: `http://127.0.0.1:${port}`,
    stop: () => {
      child.stdin.end();
      child.kill('SIGTERM');
    },
  };
}

describe('a release-configured build', { skip: missing.length ? `not set: ${missing.join(', ')}` : false }, () => {
  let folder;
  let release;
  let hub;
  let app;

  before(async () => {
    folder = await mkdtemp(path.join(env.NORVALESK_TEST_RUN ?? '/tmp', 'release-check-'));
    release = await startReleaseServer(folder, {
      manifestUrl: env.NORVALESK_RELEASE_MANIFEST_URL,
      secretKey: env.NORVALESK_RELEASE_CHECK_SECRET_KEY,
    });
    hub = await startHub(folder, env.NORVALESK_RELEASE_CHECK_REVISION);
    app = await startApp({ binary, env: { ...release.env, NORVALESK_MODEL_HUB: hub.origin } });
  });
  after(async () => {
    await app?.close();
    release?.stop();
    hub?.stop();
  });

  test('trusts the updater key it was given and no other', async () => {
    const version = env.NORVALESK_UPDATE_CANDIDATE_VERSION;
    // Without its debug sections, as a release ships it: most of the file, and only slower here.
    const stripped = path.join(folder, 'candidate');
    await run('objcopy', ['--strip-debug', env.NORVALESK_UPDATE_CANDIDATE, stripped]);
    const served = await readFile(stripped);
    await release.publish({ version, served, key: env.NORVALESK_UPDATER_TEST_SECRET_KEY });
    assert.equal((await invoke(app.session, 'plugin:updater|check')).value?.version, version);
    const refused = await invoke(app.session, 'plugin:updater|download');
    assert.equal(refused.ok, false);
    assert.match(refused.error, /another key than the trusted one/);

    await release.publish({ version, served });
    assert.equal((await invoke(app.session, 'plugin:updater|check')).value?.version, version);
    assert.deepEqual(await invoke(app.session, 'plugin:updater|download'), { ok: true, value: null });
  });

  test('provisions the speech-model revision it was given', async () => {
    assert.equal((await invoke(app.session, 'meetings_model_provision')).ok, true);
    const status = await eventually(async () => {
      const answer = await invoke(app.session, 'meetings_model_status');
      return ['ready', 'error'].includes(answer.value?.state) ? answer.value : null;
    }, { timeoutMs: 60_000, intervalMs: 200, what: 'the end of the model download' });
    assert.deepEqual({ state: status.state, error: status.error }, { state: 'ready', error: null });
  });
});

