// Self-update from the access page's card, in the real shell: the app runs from an install folder
// of its own, finds a newer signed release at its packed https address (reached here through a
// tunnelling proxy to the release stand-in, with a certificate made for that host), installs it
// over itself and restarts into it; a tampered release, or an older one offered as newer, is
// refused and nothing is written.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readlinkSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, readdir, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { spawnStandIn } from '../service/harness.mjs';
import { appBinary, attachApp, eventually, invoke, leavePageAndWait, startApp } from './lib/app.mjs';
import { findDescendantRunning } from './lib/proc.mjs';
import { RELEASE_NOTES as NOTES, startReleaseServer } from './lib/release.mjs';

const run = promisify(execFile);

const UPDATE_FAILED = 'A atualização falhou. Baixe o instalador do release.';

const candidate = process.env.NORVALESK_UPDATE_CANDIDATE;
const candidateVersion = process.env.NORVALESK_UPDATE_CANDIDATE_VERSION;
const secretKey = process.env.NORVALESK_UPDATER_TEST_SECRET_KEY;
const manifestUrl = process.env.NORVALESK_RELEASE_MANIFEST_URL;
const missing = !candidate || !candidateVersion || !secretKey || !manifestUrl
  ? 'this build packs no updater test key (configure with -DNORVALESK_UPDATER_TEST_KEY=ON)'
  : false;

const text = (session, id) => session.execute('return document.getElementById(arguments[0]).textContent', id);
const visible = (session, id) => session.execute('return !document.getElementById(arguments[0]).hidden', id);

function exeOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

// The program as a release ships it: without the debug sections, which are most of the built
// file and would only slow every copy, transfer and signature here.
async function releaseCopy(source, target) {
  await mkdir(path.dirname(target), { recursive: true });
  await run('objcopy', ['--strip-debug', source, target]);
  await chmod(target, 0o755);
  return target;
}

describe('self-update from the access page', { skip: missing }, () => {
  let folder;
  let standIn;
  let release;
  let original;
  let candidateBytes;
  const apps = [];
  const pids = [];

  // Ends every session and driver, and the programs too: a restarted one is no driver's child.
  async function closeAll() {
    for (const app of apps.splice(0).reverse()) await app.close();
    for (const pid of pids.splice(0)) {
      if (exeOf(pid) === null) continue;
      process.kill(pid, 'SIGTERM');
      await eventually(() => exeOf(pid) === null, { timeoutMs: 10_000, what: `process ${pid} gone` });
    }
  }

  before(async () => {
    folder = await mkdtemp(path.join(process.env.NORVALESK_TEST_RUN ?? '/tmp', 'update-'));
    original = await readFile(await releaseCopy(appBinary(), path.join(folder, 'built', 'norvalesk')));
    candidateBytes = await readFile(await releaseCopy(candidate, path.join(folder, 'candidate', 'norvalesk')));
    assert.notDeepEqual(candidateBytes, original, 'the candidate must differ from the installed build');
    standIn = await spawnStandIn();
    release = await startReleaseServer(folder, { manifestUrl, secretKey });
  });
  after(async () => {
    await closeAll();
    await standIn?.stop();
    release?.stop();
  });

  // Starts the installed copy against the stand-ins, on the access page, the card offering `version`.
  async function openCard(installed, version) {
    const app = await startApp({ binary: installed, env: release.env });
    apps.push(app);
    await leavePageAndWait(app.session, 'localStorage.setItem("norvalesk.api_base_url_override", arguments[0]); location.reload();', standIn.url);
    await eventually(() => visible(app.session, 'update-card'), {
      timeoutMs: 15_000,
      what: 'the update card',
    });
    assert.equal(await text(app.session, 'update-detail'), `Versão ${version} — ${NOTES}`);
    assert.equal(await text(app.session, 'update-install'), 'Atualizar e reiniciar');
    const pid = findDescendantRunning(app.driver.pid, installed);
    assert.ok(pid, 'the installed copy runs under the driver');
    pids.push(pid);
    return { app, pid };
  }

  // Clicks the install button and sees the failure text, the button usable again and the
  // installed program untouched and still running.
  async function clickAndExpectRefusal(app, pid, installed) {
    const { ino } = await stat(installed);
    await app.session.execute('document.getElementById("update-install").click()');
    await eventually(async () => (await text(app.session, 'access-status')) === UPDATE_FAILED, {
      timeoutMs: 30_000,
      what: 'the refusal text',
    });
    assert.equal(await app.session.execute('return document.getElementById("update-install").disabled'), false);
    assert.deepEqual(await readFile(installed), original);
    assert.equal((await stat(installed)).ino, ino, 'nothing was renamed over the program, not even its own bytes');
    assert.equal(exeOf(pid), installed, 'the program was neither replaced nor restarted');
  }

  test('a signed newer release is installed over the program, which restarts into it', async () => {
    const installed = await releaseCopy(appBinary(), path.join(folder, 'signed', 'norvalesk'));
    await release.publish({ version: candidateVersion, served: candidateBytes });
    const { app, pid } = await openCard(installed, candidateVersion);
    const before = await invoke(app.session, 'plugin:app|version');
    assert.equal(before.ok, true);
    assert.notEqual(before.value, candidateVersion);

    // The update renames a new file over the program: a new inode, never a half-written one.
    const { ino } = await stat(installed);
    // The click ends this session: the page is gone once the program restarts.
    await app.session.execute('document.getElementById("update-install").click()');
    await eventually(async () => (await stat(installed)).ino !== ino, {
      timeoutMs: 60_000,
      intervalMs: 200,
      what: 'the candidate installed over the program',
    });
    assert.ok((await readFile(installed)).equals(candidateBytes), 'the installed file holds the candidate\'s bytes');
    // Same process, new image: the restart executed the installed path, not the deleted old file.
    await eventually(() => exeOf(pid) === installed, { timeoutMs: 20_000, what: `process ${pid} running ${installed}` });

    const restarted = await attachApp(pid);
    apps.push(restarted);
    const after = await invoke(restarted.session, 'plugin:app|version');
    assert.deepEqual(after, { ok: true, value: candidateVersion });
    await eventually(async () => (await text(restarted.session, 'build-label')).startsWith(`Versão ${candidateVersion}`), {
      what: 'the version line of the new build',
    });
    // The new build is current: its own check offers nothing.
    const check = await invoke(restarted.session, 'plugin:updater|check');
    assert.deepEqual(check, { ok: true, value: null });
    assert.deepEqual(await readFile(installed), candidateBytes);
    assert.deepEqual(await readdir(path.dirname(installed)), ['norvalesk'], 'no temporary file is left beside it');
  });

  const refused = [
    {
      name: 'a package changed after signing',
      publish: () => {
        const tampered = Buffer.from(candidateBytes);
        tampered[tampered.length >> 1] ^= 0x01;
        return release.publish({ version: candidateVersion, served: tampered, signed: candidateBytes });
      },
    },
    {
      name: 'a package signed with another key',
      publish: async () => {
        const stranger = path.join(folder, 'stranger');
        await mkdir(stranger, { recursive: true });
        if (!existsSync(path.join(stranger, 'key'))) {
          await run('minisign', ['-G', '-W', '-p', path.join(stranger, 'pub'), '-s', path.join(stranger, 'key')]);
        }
        return release.publish({ version: candidateVersion, served: candidateBytes, key: path.join(stranger, 'key') });
      },
    },
    {
      // The manifest is not signed: an earlier build, properly signed as itself, offered as the new one.
      name: 'an older signed build offered as the newer version',
      publish: () => release.publish({ version: candidateVersion, served: original, signedAs: '0.0.1' }),
    },
  ];
  for (const [index, entry] of refused.entries()) {
    test(`${entry.name} is refused and the installed program is untouched`, async () => {
      // One desktop instance per user: the previous test's program must be gone first.
      await closeAll();
      const installed = await releaseCopy(appBinary(), path.join(folder, `refused-${index}`, 'norvalesk'));
      await entry.publish();
      const { app, pid } = await openCard(installed, candidateVersion);
      await clickAndExpectRefusal(app, pid, installed);
      const version = await invoke(app.session, 'plugin:app|version');
      assert.notEqual(version.value, candidateVersion);
    });
  }

  // The packaged program in /usr, run by its user: the install is refused before any download,
  // with the card's failure text, and the program stays whole where it is.
  test('an install folder its user cannot write is refused and left whole', async () => {
    await closeAll();
    const installed = await releaseCopy(appBinary(), path.join(folder, 'system', 'bin', 'norvalesk'));
    await release.publish({ version: candidateVersion, served: candidateBytes });
    // Root writes any folder: as root, the program runs without the capabilities that allow it.
    let launcher = installed;
    if (process.getuid() === 0) {
      launcher = path.join(folder, 'system', 'run-unprivileged');
      await writeFile(launcher, `#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search,-fowner -- '${installed}' "$@"\n`);
      await chmod(launcher, 0o755);
    }
    await chmod(path.dirname(installed), 0o555);
    // The service names the release too: after the failure the card offers its browser download.
    await standIn.patchState({ latestVersion: candidateVersion });
    try {
      const app = await startApp({ binary: launcher, env: release.env });
      apps.push(app);
      await leavePageAndWait(app.session, 'localStorage.setItem("norvalesk.api_base_url_override", arguments[0]); location.reload();', standIn.url);
      // Both checks answer; the signed install wins the card.
      await eventually(async () => (await visible(app.session, 'update-card'))
        && (await text(app.session, 'update-install')) === 'Atualizar e reiniciar', { timeoutMs: 15_000, what: 'the install offer' });
      const pid = findDescendantRunning(app.driver.pid, installed);
      assert.ok(pid, 'the installed copy runs under the driver');
      pids.push(pid);
      await clickAndExpectRefusal(app, pid, installed);
      assert.deepEqual(await readdir(path.dirname(installed)), ['norvalesk'], 'nothing was written beside it');
      await eventually(async () => (await text(app.session, 'update-install')) === 'Baixar no navegador', {
        what: 'the browser download offered instead',
      });
    } finally {
      await chmod(path.dirname(installed), 0o755);
      await standIn.reset();
    }
  });
});
