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

// What GTK's icon theme finds for `name` in the hicolor theme, looking in `dataDirs` (XDG data
// folders) as a desktop does: the file for each of `sizes`, and the sizes it has (-1: scalable).
export function resolveIcon(name, sizes, dataDirs) {
  const script = `
import json, sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk
theme = Gtk.IconTheme.new()
theme.set_search_path([d + '/icons' for d in json.loads(sys.argv[3])])
theme.set_custom_theme('hicolor')
name = sys.argv[1]
files = {}
for size in json.loads(sys.argv[2]):
    info = theme.lookup_icon(name, size, Gtk.IconLookupFlags.NO_SVG)
    files[size] = info.get_filename() if info else None
print(json.dumps({'files': files, 'sizes': sorted(theme.get_icon_sizes(name))}))
`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, name, JSON.stringify(sizes), JSON.stringify(dataDirs)], {
    encoding: 'utf8',
  }));
}

// WM_CLASS (instance and class) of the mapped top-level windows of process `pid` that have one
// (GDK also maps a 1 x 1 helper window without it).
export function windowClassesOf(pid) {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.*'], {
    encoding: 'utf8',
  }).split('\n').filter(Boolean);
  return ids.map((id) => {
    const property = execFileSync('xprop', ['-id', id, 'WM_CLASS'], { encoding: 'utf8' });
    const match = /WM_CLASS\(STRING\) = "(.*)", "(.*)"/.exec(property);
    return match ? { instance: match[1], class: match[2] } : null;
  }).filter(Boolean);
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
  for (const found of classes) assert.equal(found.class, desktopEntry.get('StartupWMClass'), 'WM_CLASS matches StartupWMClass');

  const registered = await invoke(app.session, 'computer_browser_register');
  assert.equal(registered.ok, true, registered.error);
  assert.equal(registered.value.executable, installed);
  for (const manifest of registered.value.manifests) {
    assert.equal(JSON.parse(await readFile(manifest, 'utf8')).path, installed, manifest);
    assert.ok(manifest.startsWith(path.join(process.env.HOME, '.config')), manifest);
  }
}
