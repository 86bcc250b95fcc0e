// `cmake --install` into a fresh prefix: exactly the program, its private ONNX Runtime, the
// desktop entry and the icons; the installed copy runs from there, on its own libraries.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { realpathSync } from 'node:fs';
import { mkdtemp, readdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { startApp } from './lib/app.mjs';
import {
  APP_ID, checkRunningInstalledProgram, desktopFileProblems, readDesktopEntry, resolveIcon,
} from './lib/installed.mjs';

const run = promisify(execFile);
const buildDir = process.env.NORVALESK_BUILD_DIR;

async function filesUnder(root, folder = '') {
  const found = [];
  for (const entry of await readdir(path.join(root, folder), { withFileTypes: true })) {
    const relative = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...(await filesUnder(root, relative)));
    else found.push(relative);
  }
  return found.sort();
}

describe('the program installed into a prefix', { skip: buildDir ? false : 'NORVALESK_BUILD_DIR is not set' }, () => {
  let prefix;
  let installed;
  let entry;
  const apps = [];

  before(async () => {
    // A path with a space, as a user's home may have.
    prefix = path.join(await mkdtemp(path.join(process.env.NORVALESK_TEST_RUN ?? '/tmp', 'prefix-')), 'my programs');
    await run('cmake', ['--install', buildDir, '--prefix', prefix, '--strip']);
    installed = path.join(prefix, 'bin', 'norvalesk');
    entry = await readDesktopEntry(path.join(prefix, 'share', 'applications', `${APP_ID}.desktop`));
  });
  after(async () => {
    for (const app of apps) await app.close();
  });

  test('holds the program, its private library, the desktop entry and the icons, nothing more', async () => {
    assert.deepEqual(await filesUnder(prefix), [
      'bin/norvalesk',
      'lib/norvalesk/libonnxruntime.so.1',
      `share/applications/${APP_ID}.desktop`,
      `share/icons/hicolor/128x128/apps/${APP_ID}.png`,
      `share/icons/hicolor/256x256/apps/${APP_ID}.png`,
      `share/icons/hicolor/32x32/apps/${APP_ID}.png`,
      `share/icons/hicolor/64x64/apps/${APP_ID}.png`,
      `share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
    ]);
    const { stdout: dynamic } = await run('readelf', ['-d', installed]);
    assert.match(dynamic, /\(RUNPATH\)\s+Library runpath: \[\$ORIGIN\/\.\.\/lib\/norvalesk\]/);
    const { stdout: libraries } = await run('ldd', [installed]);
    assert.doesNotMatch(libraries, /not found/);
    const onnxRuntime = /libonnxruntime\.so\.1 => (.+) \(0x/.exec(libraries)?.[1];
    assert.equal(onnxRuntime && realpathSync(onnxRuntime), path.join(prefix, 'lib', 'norvalesk', 'libonnxruntime.so.1'));
  });

  test('has a valid desktop entry that starts the installed program', async () => {
    assert.equal(desktopFileProblems(path.join(prefix, 'share', 'applications', `${APP_ID}.desktop`)), '');
    assert.equal(entry.get('Name'), 'Norvalesk');
    assert.equal(entry.get('Icon'), APP_ID);
    assert.equal(entry.get('Categories'), 'Office;');
    // Quoted: the prefix has a space.
    assert.equal(entry.get('Exec'), `"${installed}"`);
  });

  test('its icon resolves through the hicolor theme at every installed size, and as scalable', () => {
    const sizes = [32, 64, 128, 256];
    const found = resolveIcon(APP_ID, sizes, [path.join(prefix, 'share'), '/usr/share']);
    assert.deepEqual(found.files, Object.fromEntries(sizes.map((size) =>
      [size, path.join(prefix, `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`)])));
    assert.deepEqual(found.sizes, [-1, ...sizes]);
  });

  test('the installed copy reaches the access page and registers itself as the native host', async () => {
    const app = await startApp({ binary: installed });
    apps.push(app);
    await checkRunningInstalledProgram(app, installed, entry);
  });
});
