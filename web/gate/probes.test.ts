import { beforeEach, describe, expect, it } from 'vitest';
import { GateCard, type GateDeps, PROBE_HINTS, type ProbeRecord, partialLine, recordStatus } from './probes';

const CATALOG = [
  { capability: 'microphone', label: 'Captura de microfone', command: 'gate_microphone_probe' },
  { capability: 'overlay', label: 'Overlay', command: 'gate_overlay_probe' },
  { capability: 'transcription', label: 'Transcrição', command: 'gate_transcription_probe' },
];

function record(fields: Partial<ProbeRecord>): ProbeRecord {
  return {
    platform: 'other',
    capability: 'microphone',
    outcome: 'worked',
    evidence: 'ok',
    audioPath: null,
    recordedAt: '2026-12-16T10:00:00Z',
    ...fields,
  };
}

function markup(): void {
  document.body.innerHTML = `
    <code id="gate-folder">…</code><ul id="probe-list"></ul><p id="gate-status"></p>
    <button id="overlay-close" hidden></button><div id="partial-block" hidden><ol id="partial-list"></ol></div>`;
}

function card(answers: Record<string, (args?: unknown) => Promise<unknown>>, inShell = true) {
  const calls: string[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const deps: GateDeps = {
    inShell,
    invoke: (command) => {
      calls.push(command);
      const answer = answers[command];
      return answer ? answer() : Promise.reject(`sem resposta para ${command}`);
    },
    listen: async (event, handler) => void listeners.set(event, handler),
    now: () => 10_000,
  };
  const el = (id: string) => document.getElementById(id)!;
  const gate = new GateCard(
    {
      folder: el('gate-folder'),
      list: el('probe-list'),
      status: el('gate-status'),
      closeOverlay: el('overlay-close') as HTMLButtonElement,
      partialBlock: el('partial-block'),
      partialList: el('partial-list'),
    },
    deps,
  );
  return { gate, calls, listeners };
}

const item = (capability: string) => document.querySelector<HTMLElement>(`[data-capability="${capability}"]`)!;
const status = () => document.getElementById('gate-status')!.textContent;

describe('gate card', () => {
  beforeEach(markup);

  it('lists the catalogue with hints and names the store folder', async () => {
    const { gate } = card({
      gate_probe_catalog: async () => CATALOG,
      gate_audio_dir: async () => '/srv/gate-audio',
    });
    await gate.init();
    expect([...document.querySelectorAll('.probe-label')].map((label) => label.textContent)).toEqual([
      'Captura de microfone',
      'Overlay',
      'Transcrição',
    ]);
    expect(item('microphone').querySelector('.probe-hint')!.textContent).toBe(
      'Pede a permissão do sistema e captura 3 s do microfone padrão.',
    );
    expect(document.getElementById('gate-folder')!.textContent).toBe('/srv/gate-audio');
    expect(status()).toBe('Cinco sondagens prontas. Cada uma grava desfecho e evidência.');
  });

  it('shows a record literally, and the status names where it was stored or that it was not', async () => {
    let answer = record({ evidence: 'pico <b>-6.0</b> & "ok"', audioPath: '/srv/gate-audio/a.wav' });
    const { gate } = card({
      gate_probe_catalog: async () => CATALOG,
      gate_audio_dir: async () => '/srv/gate-audio/',
      gate_microphone_probe: async () => answer,
    });
    await gate.init();
    const button = item('microphone').querySelector<HTMLButtonElement>('.probe-run')!;
    button.click();
    expect(item('microphone').querySelector('.probe-run')!.textContent).toBe('Rodando…');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(item('microphone').querySelector('.probe-evidence')!.textContent).toBe('pico <b>-6.0</b> & "ok"');
    expect(item('microphone').querySelector('.probe-audio')!.textContent).toBe('Áudio (local): /srv/gate-audio/a.wav');
    expect(item('microphone').querySelector('.probe-line')!.textContent).toBe('Funcionou · other · 2026-12-16T10:00:00Z');
    expect(status()).toBe(
      'Sondagem de captura de microfone: funcionou — registro gravado em data/gate-audio/records.jsonl.',
    );

    answer = record({ outcome: 'did_not_work', evidence: 'x · registro não gravado: falha de escrita: disco cheio' });
    item('microphone').querySelector<HTMLButtonElement>('.probe-run')!.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(status()).toBe('Sondagem de captura de microfone: não funcionou — registro não gravado: falha de escrita: disco cheio.');
    expect(item('microphone').querySelector('.probe-audio')).toBeNull();
  });

  it('the overlay button follows the overlay outcome; a failed run keeps no stale record on screen', async () => {
    let outcome: ProbeRecord['outcome'] = 'worked';
    let fail = false;
    const { gate } = card({
      gate_probe_catalog: async () => CATALOG,
      gate_audio_dir: async () => Promise.reject('raiz do repositório não encontrada'),
      gate_overlay_probe: async () => (fail ? Promise.reject('o canal caiu') : record({ capability: 'overlay', outcome })),
      gate_overlay_close: async () => null,
    });
    await gate.init();
    expect(document.getElementById('gate-folder')!.textContent).toBe('não resolvido (raiz do repositório não encontrada)');
    const run = async () => {
      item('overlay').querySelector<HTMLButtonElement>('.probe-run')!.click();
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    await run();
    const close = document.getElementById('overlay-close')!;
    expect(close.hidden).toBe(false);
    outcome = 'did_not_work';
    await run();
    expect(close.hidden).toBe(true);
    fail = true;
    await run();
    expect(item('overlay').querySelector('.probe-line')!.textContent).toBe('Falha ao rodar: o canal caiu');
    expect(item('overlay').querySelector('.probe-evidence')).toBeNull();
    expect(status()).toBe('A sondagem não pôde ser executada.');
    close.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(status()).toBe('Overlay fechado.');
  });

  it('streams the transcription partials into a list emptied at each run', async () => {
    const { gate, listeners } = card({
      gate_probe_catalog: async () => CATALOG,
      gate_audio_dir: async () => '/g',
      gate_transcription_probe: () => new Promise(() => undefined),
    });
    await gate.init();
    document.getElementById('partial-list')!.innerHTML = '<li>antiga</li>';
    item('transcription').querySelector<HTMLButtonElement>('.probe-run')!.click();
    expect(document.getElementById('partial-block')!.hidden).toBe(false);
    listeners.get('gate://transcription/partial')!({ index: 3, latencyMs: 2, windowClosedAtMs: 9_995, text: 'olá' });
    expect([...document.querySelectorAll('#partial-list li')].map((line) => line.textContent)).toEqual([
      '3 · motor 2 ms · chegou à tela 5 ms · olá',
    ]);
  });

  it('outside the desktop shell makes no native call and lists nothing', async () => {
    const { gate, calls } = card({}, false);
    await gate.init();
    expect(calls).toEqual([]);
    expect(document.getElementById('probe-list')!.children).toHaveLength(0);
    expect(status()).toMatch(/só rodam dentro do shell de desktop/);
  });
});

describe('texts', () => {
  it('partial line without a wall-clock time leaves the screen time out', () => {
    expect(partialLine({ index: 1, latencyMs: 0, windowClosedAtMs: 0, text: 't' }, 5)).toBe('1 · motor 0 ms · t');
  });
  it('record status names the record file the same way wherever the folder is', () => {
    expect(recordStatus('Overlay', record({ outcome: 'did_not_work' }))).toBe('Sondagem de overlay: não funcionou — registro gravado em data/gate-audio/records.jsonl.');
  });
  it('the hints name what this platform uses', () => {
    expect(PROBE_HINTS.system_audio).toBe('Captura 3 s do áudio do sistema pelo caminho nativo (monitor da saída padrão do PulseAudio). Abra um áudio qualquer antes de rodar.');
    expect(PROBE_HINTS.shortcuts).toMatch(/^Registra o atalho global Ctrl\+Shift\+Y \(30 s de espera\)\. /);
  });
});
