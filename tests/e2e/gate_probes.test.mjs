// The five probes of the gate panel, run from its page in the real program as a person would
// run them: tones fed to the test sound server, the overlay looked up on the X screen, the global
// shortcut pressed through XTest while another application has the focus. Needs a window
// manager, a session bus (for the menu) and the PulseAudio test set-up:
// scripts/test-env --wm --dbus --pulse.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtemp, readFile, readdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { eventually, startApp, waitForBridge } from './lib/app.mjs';
import { findDescendantRunning } from './lib/proc.mjs';

const run = promisify(execFile);
const MENU_TOOL = fileURLToPath(new URL('./lib/atspi_menu.py', import.meta.url));
const HOLD_GRAB = fileURLToPath(new URL('./lib/hold_grab.py', import.meta.url));
const SHORTCUT_WAIT_MS = 4000;

async function whyNot() {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS || !process.env.XDG_RUNTIME_DIR)
    return 'needs scripts/test-env --wm --dbus --pulse';
  try {
    await run('pactl', ['info']);
    await run('/usr/bin/python3', ['-c', 'import gi; gi.require_version("Atspi", "2.0")']);
  } catch {
    return 'needs a PulseAudio server, python3-gi and gir1.2-atspi-2.0';
  }
  return false;
}

const skip = await whyNot();

// A 1 kHz tone at half scale, four seconds long, played into a sink while the probe records.
async function play(store, sink) {
  const file = path.join(store, `tone-${sink ?? 'default'}.wav`);
  const rate = sink === 'micfeed' ? '16000' : '48000';
  await run('sox', ['-n', '-r', rate, '-c', sink === 'micfeed' ? '1' : '2', file, 'synth', '4', 'sine', '1000', 'vol', '0.5']);
  const player = spawn('paplay', sink ? ['-d', sink, file] : [file], { stdio: 'ignore' });
  return () => new Promise((resolve) => (player.exitCode !== null ? resolve() : player.on('exit', resolve)));
}

// The peak amplitude sox measures in a WAV file.
async function soxPeak(file) {
  const { stderr } = await run('sox', [file, '-n', 'stat']);
  return Number(/Maximum amplitude:\s+([\d.]+)/.exec(stderr)?.[1]);
}

async function lines(file) {
  try {
    return (await readFile(file, 'utf8')).split('\n').filter(Boolean).map((line) => JSON.parse(line));
  } catch {
    return [];
  }
}

describe('gate probes from the gate page', { skip }, () => {
  let app;
  let store;
  let session;

  before(async () => {
    store = await mkdtemp(path.join(process.env.NORVALESK_TEST_RUN ?? tmpdir(), 'gate-store-'));
    app = await startApp({
      // The meetings' development engine is on: the transcription probe still runs the stand-in engine.
      env: { NORVALESK_GATE_AUDIO_DIR: store, NORVALESK_TEST_SHORTCUT_WAIT_MS: String(SHORTCUT_WAIT_MS), NORVALESK_MEETINGS_DEV_ENGINE: '1' },
    });
    session = app.session;
    const main = await session.windowHandle();
    const pid = findDescendantRunning(app.driver.pid, process.env.NORVALESK_BIN);
    await run('/usr/bin/python3', [MENU_TOOL, String(pid), 'click', 'Janela', 'Gate do desktop'], { timeout: 30_000 });
    const gate = await eventually(async () => (await session.windowHandles()).find((handle) => handle !== main), {
      timeoutMs: 10_000,
      what: 'the gate panel window',
    });
    await session.switchToWindow(gate);
    await waitForBridge(session);
  });
  after(async () => {
    await app?.close();
  });

  const status = () => session.execute('return document.getElementById("gate-status").textContent');
  let recordsBefore = 0;
  const runProbe = async (capability) => {
    recordsBefore = (await lines(path.join(store, 'records.jsonl'))).length;
    await session.execute('document.getElementById("gate-status").textContent = ""');
    await session.execute('document.querySelector(`[data-capability="${arguments[0]}"] .probe-run`).click()', capability);
  };
  // Waits for the probe's answer, which the status line reports, and gives the record line it appended.
  async function finished(label, timeoutMs = 20_000) {
    await eventually(async () => (await status()).startsWith(`Sondagem de ${label}: `), { timeoutMs, what: `${label} answered` });
    const records = await lines(path.join(store, 'records.jsonl'));
    assert.equal(records.length, recordsBefore + 1, 'one record line per probe run');
    return records.at(-1);
  }

  test('the page lists the five probes and names the store folder', async () => {
    await eventually(async () => (await status()) === 'Cinco sondagens prontas. Cada uma grava desfecho e evidência.', {
      what: 'the catalogue',
    });
    const labels = await session.execute('return [...document.querySelectorAll(".probe-label")].map((e) => e.textContent)');
    assert.deepEqual(labels, ['Captura de microfone', 'Captura de áudio de sistema', 'Overlay', 'Transcrição', 'Atalhos globais']);
    assert.equal(await session.execute('return document.getElementById("gate-folder").textContent'), store);
  });

  test('the microphone and system-audio probes keep float WAVs at the level of the tone fed in', async () => {
    let played = await play(store, 'micfeed');
    await runProbe('microphone');
    const microphone = await finished('captura de microfone');
    await played();
    assert.equal(microphone.outcome, 'worked', microphone.evidence);
    assert.equal(microphone.platform, 'other');
    assert.ok(microphone.audioPath.startsWith(store), microphone.audioPath);
    assert.ok(Math.abs((await soxPeak(microphone.audioPath)) - 0.5) < 0.03, 'microphone peak near half scale');
    assert.match(await status(), / — registro gravado em data\/gate-audio\/records\.jsonl\.$/);

    played = await play(store, null);
    await runProbe('system_audio');
    const system = await finished('captura de áudio de sistema');
    await played();
    assert.equal(system.outcome, 'worked', system.evidence);
    assert.ok(Math.abs((await soxPeak(system.audioPath)) - 0.5) < 0.03, 'system-audio peak near half scale');

    const manifest = await lines(path.join(store, 'manifest.jsonl'));
    assert.deepEqual(manifest.map((entry) => path.join(store, entry.file)), [microphone.audioPath, system.audioPath]);
    assert.deepEqual(manifest.map((entry) => [entry.sampleRate, entry.channels, entry.sampleFormat]), [
      [16000, 1, 'f32'],
      [48000, 2, 'f32'],
    ]);
  });

  test('the transcription probe shows partials while it runs and keeps its text', async () => {
    const played = await play(store, 'micfeed');
    await runProbe('transcription');
    const transcription = await finished('transcrição');
    await played();
    assert.equal(transcription.outcome, 'worked', transcription.evidence);
    const partials = await session.execute('return [...document.querySelectorAll("#partial-list li")].map((e) => e.textContent)');
    assert.ok(partials.length >= 8, `about twelve partials, got ${partials.length}`);
    assert.match(partials[0], /^1 · motor \d+ ms · chegou à tela \d+ ms · /);
    assert.match(transcription.evidence, / · motor local substituto: segmentador de energia \(substituto local, descartável\) · \d+ janelas de 500 ms · /);
    // The partials report levels, not the development engine's canned phrases.
    assert.ok(partials.every((line, i) => line.includes(` · parcial ${i + 1} · `)), partials.join('\n'));
  });

  const overlayWindow = async () => {
    const { stdout } = await run('xdotool', ['search', '--name', 'Norvalesk — overlay do gate']).catch(() => ({ stdout: '' }));
    return stdout.trim().split('\n').filter(Boolean)[0] ?? null;
  };
  const overlayPosition = async (id) => {
    const { stdout } = await run('xdotool', ['getwindowgeometry', id]);
    const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(stdout);
    return [Number(x), Number(y)];
  };

  test('the overlay is dragged by its bar, closes from its own page, and the gate page then finds nothing to close', async () => {
    await runProbe('overlay');
    await finished('overlay');
    const id = await eventually(overlayWindow, { what: 'the overlay window' });
    assert.deepEqual(await overlayPosition(id), [876, 48]);
    // A press on the text moves nothing; a press on the bar drags the window with the pointer.
    const pressAndMove = async (fromY) => {
      await run('xdotool', ['mousemove', '900', String(fromY), 'sleep', '0.2', 'mousedown', '1']);
      for (const x of [850, 800, 750]) await run('xdotool', ['mousemove', String(x), String(fromY + 90), 'sleep', '0.1']);
    };
    await pressAndMove(120);
    await new Promise((resolve) => setTimeout(resolve, 500)); // the page would have asked the shell by now
    await run('xdotool', ['mouseup', '1']);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(await overlayPosition(id), [876, 48], 'a press on the text moved the overlay');
    await pressAndMove(66); // on the bar, below the card's 12 px padding
    try {
      // The drag starts from the press whenever the page's call arrives; the window manager moves
      // the window on the next motion it sees, so the held pointer keeps stirring.
      await eventually(async () => {
        await run('xdotool', ['mousemove', '751', '156', 'sleep', '0.05', 'mousemove', '750', '156']);
        const [x, y] = await overlayPosition(id);
        return x === 876 - 150 && y === 48 + 90;
      }, { what: 'the overlay to follow the pointer by (-150, +90)' });
    } finally {
      await run('xdotool', ['mouseup', '1']);
    }
    const gate = await session.windowHandle();
    const handles = await session.windowHandles();
    let closedFromPage = false;
    try {
      for (const handle of handles.filter((h) => h !== gate)) {
        await session.switchToWindow(handle);
        if ((await session.execute('return window.__NORVALESK__?.windowLabel')) !== 'gate-overlay') continue;
        // Pressed after the script has answered: the window closing under a running script loses its answer.
        await session.execute('setTimeout(() => document.getElementById("overlay-close").click(), 50)');
        closedFromPage = true;
        break;
      }
    } finally {
      await session.switchToWindow(gate);
    }
    assert.ok(closedFromPage, 'the overlay page was reachable');
    await eventually(async () => (await overlayWindow()) === null, { what: 'the overlay closed from its page' });
    // Nothing is left to close: the gate page's button still succeeds.
    await session.execute('document.getElementById("overlay-close").click()');
    await eventually(async () => (await status()) === 'Overlay fechado.', { what: 'the close answered' });
  });

  test('the overlay opens at the top right, and "Fechar overlay" closes it', async () => {
    await runProbe('overlay');
    const overlay = await finished('overlay');
    assert.equal(overlay.outcome, 'worked', overlay.evidence);
    assert.match(overlay.evidence, /^janela própria 380×200 \(lógico\) .* na posição 876,48 \(lógica\)/);
    const { stdout: found } = await run('xdotool', ['search', '--name', 'Norvalesk — overlay do gate']);
    const { stdout: geometry } = await run('xdotool', ['getwindowgeometry', found.trim().split('\n')[0]]);
    assert.match(geometry, /Position: 876,48\b/);
    assert.equal(await session.execute('return document.getElementById("overlay-close").hidden'), false);
    await session.execute('document.getElementById("overlay-close").click()');
    await eventually(async () => (await status()) === 'Overlay fechado.', { what: 'the overlay closed' });
    await eventually(async () => {
      const { stdout } = await run('xdotool', ['search', '--name', 'Norvalesk — overlay do gate']).catch(() => ({ stdout: '' }));
      return stdout.trim() === '';
    }, { what: 'no overlay window left' });
  });

  test('the shortcut probe works when Ctrl+Shift+Y is pressed in another application, else fails with its text', async () => {
    const other = spawn('xmessage', ['-name', 'outro-aplicativo', 'outro aplicativo'], { stdio: 'ignore' });
    try {
      const { stdout } = await eventually(
        async () => run('xdotool', ['search', '--sync', '--name', 'outro-aplicativo']).catch(() => false),
        { what: 'the other application window' },
      );
      await run('xdotool', ['windowactivate', '--sync', stdout.trim().split('\n')[0]]);
      await runProbe('shortcuts');
      // Pressed until the probe answers: a press before its registration is not seen.
      await eventually(async () => {
        await run('xdotool', ['key', 'ctrl+shift+y']);
        await new Promise((resolve) => setTimeout(resolve, 300));
        return (await status()).startsWith('Sondagem de atalhos globais: ');
      }, { timeoutMs: SHORTCUT_WAIT_MS - 500, intervalMs: 0, what: 'the probe to see the press' });
      const pressed = await finished('atalhos globais');
      assert.equal(pressed.outcome, 'worked', pressed.evidence);
      assert.match(pressed.evidence, /^atalho global Ctrl\+Shift\+Y registrado; a combinação chegou ao app após \d+ ms/);

      await runProbe('shortcuts');
      const idle = await finished('atalhos globais', SHORTCUT_WAIT_MS + 10_000);
      assert.equal(idle.outcome, 'did_not_work');
      assert.match(idle.evidence, /^atalho global Ctrl\+Shift\+Y registrado, mas não foi pressionado em 4 s /);
    } finally {
      other.kill();
    }
  });

  test('the shortcut probe is refused while another client holds the combination', async () => {
    const holder = spawn('/usr/bin/python3', [HOLD_GRAB], { stdio: ['pipe', 'pipe', 'inherit'] });
    try {
      await new Promise((resolve, reject) => {
        holder.stdout.once('data', resolve);
        holder.once('exit', () => reject(new Error('the grab holder ended')));
      });
      await runProbe('shortcuts');
      const refused = await finished('atalhos globais');
      assert.equal(refused.outcome, 'did_not_work');
      assert.match(refused.evidence, /^o registro do atalho global Ctrl\+Shift\+Y falhou: .*BadAccess/);
    } finally {
      holder.stdin.end();
      holder.kill();
    }
    assert.ok((await readdir(store)).filter((name) => name.endsWith('.wav')).length >= 3);
  });
});
