// The gate card: the catalogue of the five desktop probes, their runs and records, the
// transcription probe's partial results and the overlay's close button.

export interface ProbeCatalogEntry {
  capability: string;
  label: string;
  command: string;
}

export interface ProbeRecord {
  platform: string;
  capability: string;
  outcome: 'worked' | 'did_not_work';
  evidence: string;
  audioPath: string | null;
  recordedAt: string;
}

export interface ProbeItem {
  entry: ProbeCatalogEntry;
  record: ProbeRecord | null;
  error: string | null;
  running: boolean;
}

export interface PartialResult {
  index: number;
  latencyMs: number;
  windowClosedAtMs: number;
  text: string;
}

export const PROBE_HINTS: Record<string, string> = {
  microphone: 'Pede a permissão do sistema e captura 3 s do microfone padrão.',
  system_audio:
    'Captura 3 s do áudio do sistema pelo caminho nativo (monitor da saída padrão do PulseAudio). Abra um áudio qualquer antes de rodar.',
  overlay:
    'Cria a janela de overlay no canto superior direito e mede o tempo até aparecer. Olhe a tela: o que se mede é a interferência visual, não exclusão de captura.',
  transcription:
    'Fluxo on-device: 6 s de microfone, janelas de 500 ms, resultado parcial na tela com a latência de cada janela. O motor é um substituto local; o modelo é da entrada 1.4.',
  shortcuts:
    'Registra o atalho global Ctrl+Shift+Y (30 s de espera). Antes de pressionar, coloque o foco em outro aplicativo e volte — é isso que a sondagem mede.',
};

const OUTCOME_LABELS: Record<string, string> = { worked: 'Funcionou', did_not_work: 'Não funcionou' };
// What the native side appends to the evidence when the record line could not be written.
const NOT_STORED = ' · registro não gravado: ';

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** One line of the partial list: index, engine time, time to the screen, text. */
export function partialLine(partial: PartialResult, nowMs: number): string {
  let line = `${partial.index} · motor ${partial.latencyMs} ms`;
  if (partial.windowClosedAtMs > 0) line += ` · chegou à tela ${nowMs - partial.windowClosedAtMs} ms`;
  return `${line} · ${partial.text}`;
}

/** The status after a record came back; it names the record file, or says that it was not written. */
export function recordStatus(label: string, record: ProbeRecord): string {
  const verdict = record.outcome === 'worked' ? 'funcionou' : 'não funcionou';
  const head = `Sondagem de ${label.toLowerCase()}: ${verdict} — `;
  const at = record.evidence.lastIndexOf(NOT_STORED);
  if (at >= 0) return `${head}registro não gravado: ${record.evidence.slice(at + NOT_STORED.length)}.`;
  return `${head}registro gravado em data/gate-audio/records.jsonl.`;
}

export function renderItem(element: HTMLElement, item: ProbeItem, inShell: boolean): void {
  const label = escapeHtml(item.entry.label);
  const hint = escapeHtml(PROBE_HINTS[item.entry.capability] ?? '');
  let body: string;
  if (item.running) {
    body = '<p class="probe-line">Rodando a sondagem…</p>';
  } else if (item.error !== null) {
    body = `<p class="probe-line danger">Falha ao rodar: ${escapeHtml(item.error)}</p>`;
  } else if (item.record !== null) {
    const record = item.record;
    const tone = record.outcome === 'worked' ? 'worked' : 'danger';
    body =
      `<p class="probe-line ${tone}">${escapeHtml(OUTCOME_LABELS[record.outcome] ?? record.outcome)} · ` +
      `${escapeHtml(record.platform)} · ${escapeHtml(record.recordedAt)}</p>` +
      `<p class="probe-evidence">${escapeHtml(record.evidence)}</p>` +
      (record.audioPath === null
        ? ''
        : `<p class="probe-audio mono muted">Áudio (local): ${escapeHtml(record.audioPath)}</p>`);
  } else {
    body = '';
  }
  const disabled = item.running || !inShell ? ' disabled' : '';
  element.innerHTML =
    `<div class="probe-row"><span class="probe-label">${label}</span>` +
    `<button type="button" class="probe-run"${disabled}>${item.running ? 'Rodando…' : 'Rodar sondagem'}</button></div>` +
    `<p class="probe-hint muted">${hint}</p>${body}`;
}

export interface GateElements {
  folder: HTMLElement;
  list: HTMLElement;
  status: HTMLElement;
  closeOverlay: HTMLButtonElement;
  partialBlock: HTMLElement;
  partialList: HTMLElement;
}

export interface GateDeps {
  inShell: boolean;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<unknown>;
  now(): number;
}

export class GateCard {
  readonly items: ProbeItem[] = [];

  constructor(
    private readonly els: GateElements,
    private readonly deps: GateDeps,
  ) {}

  private setStatus(text: string, danger = false): void {
    this.els.status.textContent = text;
    this.els.status.classList.toggle('danger', danger);
  }

  async init(): Promise<void> {
    if (!this.deps.inShell) {
      this.setStatus(
        'As sondagens só rodam dentro do shell de desktop: abra o painel pelo menu Janela do app (em desenvolvimento: scripts/run-dev).',
      );
      this.els.list.replaceChildren();
      return;
    }
    this.els.closeOverlay.addEventListener('click', () => void this.closeOverlay());
    await this.deps
      .listen('gate://transcription/partial', (payload) => this.addPartial(payload as PartialResult))
      .catch((error: unknown) => console.error('partial results unavailable', error));
    await Promise.all([this.loadCatalog(), this.loadFolder()]);
  }

  private async loadCatalog(): Promise<void> {
    try {
      const entries = (await this.deps.invoke('gate_probe_catalog')) as ProbeCatalogEntry[];
      this.els.list.replaceChildren();
      for (const entry of entries) {
        const item: ProbeItem = { entry, record: null, error: null, running: false };
        this.items.push(item);
        const element = document.createElement('li');
        element.className = 'probe-item';
        element.dataset.capability = entry.capability;
        element.addEventListener('click', (event) => {
          if ((event.target as HTMLElement).closest('.probe-run')) void this.run(item, element);
        });
        this.els.list.append(element);
        renderItem(element, item, this.deps.inShell);
      }
      this.setStatus('Cinco sondagens prontas. Cada uma grava desfecho e evidência.');
    } catch (error) {
      this.setStatus(`Não foi possível carregar o catálogo de sondagens: ${errorText(error)}`, true);
    }
  }

  private async loadFolder(): Promise<void> {
    try {
      this.els.folder.textContent = String(await this.deps.invoke('gate_audio_dir'));
    } catch (error) {
      this.els.folder.textContent = `não resolvido (${errorText(error)})`;
    }
  }

  private addPartial(partial: PartialResult): void {
    const line = document.createElement('li');
    line.textContent = partialLine(partial, this.deps.now());
    this.els.partialList.append(line);
  }

  async run(item: ProbeItem, element: HTMLElement): Promise<void> {
    if (item.running) return;
    item.running = true;
    item.error = null;
    const label = item.entry.label.toLowerCase();
    this.setStatus(`Rodando a sondagem de ${label}…`);
    renderItem(element, item, this.deps.inShell);
    if (item.entry.capability === 'transcription') {
      this.els.partialList.replaceChildren();
      this.els.partialBlock.hidden = false;
    }
    try {
      const record = (await this.deps.invoke(item.entry.command)) as ProbeRecord;
      item.record = record;
      this.setStatus(recordStatus(item.entry.label, record), record.evidence.includes(NOT_STORED));
      if (item.entry.capability === 'overlay') this.els.closeOverlay.hidden = record.outcome !== 'worked';
    } catch (error) {
      item.error = errorText(error);
      this.setStatus('A sondagem não pôde ser executada.', true);
    } finally {
      item.running = false;
      renderItem(element, item, this.deps.inShell);
    }
  }

  async closeOverlay(): Promise<void> {
    try {
      await this.deps.invoke('gate_overlay_close');
      this.setStatus('Overlay fechado.');
    } catch (error) {
      this.setStatus(`Não foi possível fechar o overlay: ${errorText(error)}`, true);
    }
  }
}
