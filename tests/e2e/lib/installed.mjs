// Checks shared by the tests of an installed program (a prefix install and the Debian package).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { invoke } from './app.mjs';
import { findDescendantRunning } from './proc.mjs';

export const APP_ID = 'com.norvalesk.desktop';

// The [Desktop Entry] group of a desktop file, key by key.
export async function readDesktopEntry(file) {
  const entry = new Map();
  let group = null;
  for (const line of (await readFile(file, 'utf8')).split('\n')) {
    const header = /^\[(.+)\]$/.exec(line);
    if (header) group = header[1];
    const pair = /^([A-Za-z0-9-]+)=(.*)$/.exec(line);
    if (group === 'Desktop Entry' && pair) entry.set(pair[1], pair[2]);
  }
  return entry;
}

// desktop-file-validate's complaints about `file` (none when it passes).
export function desktopFileProblems(file) {
  try {
    return execFileSync('desktop-file-validate', [file], { encoding: 'utf8' }).trim();
  } catch (error) {
    if (error.code === 'ENOENT') throw new Error('desktop-file-validate is missing: scripts/setup installs desktop-file-utils');
    return `${error.stdout}${error.stderr}`.trim() || `exit status ${error.status}`;
  }
}

// The file that GTK's icon theme gives for `name` at `size` from the hicolor theme, looking in
// `dataDirs` (XDG data folders) as a desktop does.
export function resolveIcon(name, size, dataDirs, { svg = false } = {}) {
  const script = `
import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk
theme = Gtk.IconTheme.new()
theme.set_search_path([d + '/icons' for d in sys.argv[4:]])
theme.set_custom_theme('hicolor')
flags = Gtk.IconLookupFlags.FORCE_SVG if sys.argv[3] == 'svg' else Gtk.IconLookupFlags.NO_SVG
info = theme.lookup_icon(sys.argv[1], int(sys.argv[2]), flags)
print(info.get_filename() if info else '')
`;
  return execFileSync('/usr/bin/python3', ['-c', script, name, String(size), svg ? 'svg' : 'png', ...dataDirs], {
    encoding: 'utf8',
  }).trim();
}

// WM_CLASS (instance and class) of the mapped top-level windows of process `pid`.
export function windowClassesOf(pid) {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.*'], {
    encoding: 'utf8',
  }).split('\n').filter(Boolean);
  return ids.map((id) => {
    const property = execFileSync('xprop', ['-id', id, 'WM_CLASS'], { encoding: 'utf8' });
    const match = /WM_CLASS\(STRING\) = "(.*)", "(.*)"/.exec(property);
    return match ? { instance: match[1], class: match[2] } : null;
  });
}

// The installed program, started under the driver: on the access page, its window grouped with
// the desktop entry's launcher, and registering itself (not the build's copy) as the browsers'
// native-messaging host.
export async function checkRunningInstalledProgram(app, installed, desktopEntry) {
  assert.equal(await app.session.url(), 'norvalesk://localhost/login.html');
  const pid = findDescendantRunning(app.driver.pid, installed);
  assert.ok(pid, `${installed} runs under the driver`);
  const classes = windowClassesOf(pid);
  assert.ok(classes.length > 0, 'the program shows a window');
  for (const found of classes) assert.equal(found?.class, desktopEntry.get('StartupWMClass'), 'WM_CLASS matches StartupWMClass');

  const registered = await invoke(app.session, 'computer_browser_register');
  assert.equal(registered.ok, true, registered.error);
  assert.equal(registered.value.executable, installed);
  for (const manifest of registered.value.manifests) {
    assert.equal(JSON.parse(await readFile(manifest, 'utf8')).path, installed, manifest);
    assert.ok(manifest.startsWith(path.join(process.env.HOME, '.config')), manifest);
  }
}
