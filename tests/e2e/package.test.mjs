// The Debian package: built by CPack from this build, checked by lintian, installed with dpkg,
// run from /usr/bin and removed again. Installing into /usr is for throwaway machines only: the
// install runs only under CI as root.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { startApp } from './lib/app.mjs';
import { APP_ID, checkRunningInstalledProgram, readDesktopEntry, resolveIcon } from './lib/installed.mjs';

const run = promisify(execFile);
const buildDir = process.env.NORVALESK_BUILD_DIR;
const maySystemInstall = process.env.CI === 'true' && process.getuid() === 0
  ? false
  : 'installs into /usr: only under CI=true as root, on a throwaway machine';

// dpkg refuses at once while apt or another dpkg holds its lock: wait for it, within bounds.
async function dpkg(...args) {
  let lastError;
  for (let attempt = 0; attempt < 150; attempt += 1) {
    try {
      return await run('dpkg', args, { maxBuffer: 16 << 20 });
    } catch (error) {
      lastError = error;
      if (!/lock/i.test(error.stderr ?? '')) throw error;
      await new Promise((done) => setTimeout(done, 2000));
    }
  }
  throw lastError;
}

describe('the Debian package', { skip: buildDir ? false : 'NORVALESK_BUILD_DIR is not set' }, () => {
  let deb;

  before(async () => {
    const output = await mkdtemp(path.join(process.env.NORVALESK_TEST_RUN ?? '/tmp', 'deb-'));
    await run('cpack', ['-G', 'DEB', '--config', path.join(buildDir, 'CPackConfig.cmake'), '-B', output], {
      maxBuffer: 16 << 20,
    });
    const debs = (await readdir(output)).filter((name) => name.endsWith('.deb'));
    assert.equal(debs.length, 1, `one package in ${output}: ${debs}`);
    deb = path.join(output, debs[0]);
  });

  test('is named and versioned by the build and depends on its libraries, xdg-utils and the symbols face', async () => {
    const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim();
    assert.equal(await field('Package'), 'norvalesk');
    assert.equal(await field('Version'), process.env.NORVALESK_VERSION);
    const depends = (await field('Depends')).split(/,\s*/);
    for (const wanted of ['xdg-utils', 'fonts-symbola', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libc6']) {
      assert.ok(depends.some((dependency) => dependency.split(' ')[0] === wanted), `${wanted} in ${depends}`);
    }
    assert.ok(!depends.some((dependency) => /onnxruntime/.test(dependency)), 'ONNX Runtime travels inside the package');
    const { stdout: contents } = await run('dpkg-deb', ['-c', deb], { maxBuffer: 16 << 20 });
    assert.match(contents, /\.\/usr\/lib\/norvalesk\/libonnxruntime\.so\.1\n/);
    console.log(`package ${path.basename(deb)}: ${(await stat(deb)).size} bytes, Installed-Size ${await field('Installed-Size')} KiB`);
    console.log(`Depends: ${depends.join(', ')}`);
  });

  test('lintian finds no error in it', async () => {
    let report;
    try {
      report = (await run('lintian', ['--no-tag-display-limit', deb], { maxBuffer: 16 << 20 })).stdout;
    } catch (error) {
      if (error.code === 'ENOENT') throw new Error('lintian is missing: scripts/setup installs it');
      report = `${error.stdout}${error.stderr}`;
    }
    console.log(report.trim() || 'lintian: no tags');
    const errors = report.split('\n').filter((line) => line.startsWith('E:'));
    assert.deepEqual(errors, []);
  });

  describe('installed with dpkg', { skip: maySystemInstall }, () => {
    const installed = '/usr/bin/norvalesk';
    const apps = [];
    before(async () => {
      await dpkg('-i', deb);
    });
    after(async () => {
      for (const app of apps) await app.close();
      await dpkg('-r', 'norvalesk');
      assert.equal(existsSync(installed), false, 'dpkg -r removes the program');
      // Nothing of it stays on the machine, not even dpkg's record of it.
      await dpkg('--purge', 'norvalesk');
    });

    test('puts the entry and the icon where the desktop finds them', async () => {
      assert.deepEqual(resolveIcon(APP_ID, [128], ['/usr/share']).files, { 128: `/usr/share/icons/hicolor/128x128/apps/${APP_ID}.png` });
      const entry = await readDesktopEntry(`/usr/share/applications/${APP_ID}.desktop`);
      assert.equal(entry.get('Exec'), installed);
    });

    test('runs from /usr/bin to the access page', async () => {
      const app = await startApp({ binary: installed });
      apps.push(app);
      const entry = await readDesktopEntry(`/usr/share/applications/${APP_ID}.desktop`);
      await checkRunningInstalledProgram(app, installed, entry);
    });
  });
});
