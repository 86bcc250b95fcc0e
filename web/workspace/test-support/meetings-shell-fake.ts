// For store tests: an in-memory stand-in of the desktop shell's meeting commands and events,
// speaking the real command names, argument objects and record shapes.
import type { MeetingDetail, MeetingRecord, MinutesRecord, ModelStatus, RecorderStatus, SegmentRecord } from '../stores/meetings-types';

type Handler = (event: { event: string; id: number; payload: unknown }) => void;

interface Stored {
  record: MeetingRecord;
  segments: SegmentRecord[];
  speakers: Record<string, string>;
  minutes: MinutesRecord[];
}

export interface Call {
  command: string;
  args: Record<string, unknown> | undefined;
}

export const ENGINE_ERROR = 'o modelo local (Parakeet pt-BR) não está provisionado nesta máquina.';

export function meetingRecord(fields: Partial<MeetingRecord> = {}): MeetingRecord {
  const id = fields.id ?? 'm-1';
  return {
    id, title: '', origin: 'recorded', status: 'ready', startedAt: '2025-03-04T14:05:09Z', endedAt: null, durationMs: 0,
    audioPath: `/data/meetings/audio/${id}.wav`, micDevice: 'default', systemDevice: null, caseId: null, ingestedDocumentId: null,
    systemAudioMissing: false, ...fields,
  };
}

export function segment(meetingId: string, id: number, fields: Partial<SegmentRecord> = {}): SegmentRecord {
  return {
    id, meetingId, tStartMs: id * 1000, tEndMs: id * 1000 + 900, channel: 'mic', speakerKey: 'eu', text: `frase ${id}`,
    uncertain: false, engine: 'scripted', ...fields,
  };
}

export class FakeShell {
  readonly calls: Call[] = [];
  readonly library = new Map<string, Stored>();
  activeId: string | null = null;
  engineAvailable = true;
  model: ModelStatus = { state: 'ready', bytesDone: 0, bytesTotal: 0, error: null };
  /** Next failure text by command, used once. */
  readonly failures = new Map<string, string>();
  /** Commands whose answer waits until `release(command)`. */
  private readonly held = new Map<string, Array<() => void>>();
  private readonly holding = new Set<string>();
  private readonly answerFirst = new Set<string>();
  private readonly handlers = new Map<string, Handler[]>();
  /** Segments the running recording will have when it stops. */
  nextSegments: SegmentRecord[] = [];
  /** When false, "meetings://state" follows the stop answer instead of preceding it. */
  stateBeforeStopAnswer = true;
  private counter = 0;

  add(record: MeetingRecord, segments: SegmentRecord[] = [], minutes: MinutesRecord[] = []): void {
    this.library.set(record.id, { record, segments, speakers: {}, minutes });
  }

  hold(command: string): void {
    this.holding.add(command);
  }

  /** Answers are made when called but given only at `release(command)`, so they can go stale meanwhile. */
  holdAnswer(command: string): void {
    this.answerFirst.add(command);
    this.holding.add(command);
  }

  /** The download ends: the model is complete on disk, so the engine can be made, and the shell says so. */
  finishModel(): void {
    this.model = { state: 'ready', bytesDone: 890, bytesTotal: 890, error: null };
    this.engineAvailable = true;
    this.emit('meetings://model-progress', { ...this.model });
  }

  release(command: string): void {
    this.holding.delete(command);
    this.answerFirst.delete(command);
    for (const resume of this.held.get(command)?.splice(0) ?? []) resume();
  }

  count(command: string): number {
    return this.calls.filter((call) => call.command === command).length;
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.handlers.get(event) ?? []) handler({ event, id: 0, payload });
  }

  readonly listen = async <T>(event: string, handler: (event: { payload: T }) => void): Promise<() => Promise<void>> => {
    const list = this.handlers.get(event) ?? [];
    list.push(handler as Handler);
    this.handlers.set(event, list);
    return async () => undefined;
  };

  listenerCount(event: string): number {
    return this.handlers.get(event)?.length ?? 0;
  }

  readonly convertFileSrc = (path: string): string => `http://127.0.0.1:4000/token/${encodeURIComponent(path)}`;

  /** Commands called and not yet answered. */
  running = 0;

  readonly invoke = async <T>(command: string, args?: Record<string, unknown>): Promise<T> => {
    this.running += 1;
    try {
      return await this.answerCall<T>(command, args);
    } finally {
      this.running -= 1;
    }
  };

  private async answerCall<T>(command: string, args?: Record<string, unknown>): Promise<T> {
    this.calls.push({ command, args });
    const answeredFirst = this.answerFirst.has(command);
    const early = answeredFirst ? this.answer(command, args ?? {}) : undefined;
    if (this.holding.has(command)) {
      await new Promise<void>((resume) => this.held.set(command, [...(this.held.get(command) ?? []), resume]));
    }
    const failure = this.failures.get(command);
    if (failure !== undefined) {
      this.failures.delete(command);
      throw failure;
    }
    return (answeredFirst ? early : this.answer(command, args ?? {})) as T;
  }

  private stored(args: Record<string, unknown>): Stored {
    const found = this.library.get(String(args.meetingId));
    if (found === undefined) throw 'reunião não encontrada';
    return found;
  }

  private detail(stored: Stored): MeetingDetail {
    const current = stored.minutes.at(-1) ?? null;
    return { meeting: { ...stored.record }, segments: [...stored.segments], speakers: { ...stored.speakers }, minutes: current };
  }

  private answer(command: string, args: Record<string, unknown>): unknown {
    switch (command) {
      case 'meetings_list':
        return [...this.library.values()].map((stored) => ({ ...stored.record })).sort((a, b) => b.startedAt.localeCompare(a.startedAt));
      case 'meetings_status': {
        const status: RecorderStatus = {
          activeId: this.activeId, engineAvailable: this.engineAvailable,
          engineError: this.engineAvailable ? null : ENGINE_ERROR, model: { ...this.model },
        };
        return status;
      }
      case 'meetings_get':
        return this.detail(this.stored(args));
      case 'meetings_start': {
        if (this.activeId !== null) throw `já existe uma gravação em andamento (${this.activeId}); encerre-a antes de iniciar outra`;
        this.counter += 1;
        const id = `rec-${this.counter}`;
        const record = meetingRecord({ id, title: (args.title as string | null) ?? '', status: 'recording', startedAt: `2025-03-0${this.counter}T10:00:00Z` });
        this.add(record);
        this.activeId = id;
        return { ...record };
      }
      case 'meetings_stop': {
        if (this.activeId === null) return null;
        const stored = this.library.get(this.activeId)!;
        this.activeId = null;
        stored.segments = this.nextSegments.map((s) => ({ ...s, meetingId: stored.record.id }));
        this.nextSegments = [];
        stored.record.status = 'processing';
        stored.record.durationMs = 5000;
        const event = { meetingId: stored.record.id, state: 'processing', detail: null };
        if (this.stateBeforeStopAnswer) this.emit('meetings://state', event);
        else setTimeout(() => this.emit('meetings://state', event), 0);
        if (stored.segments.length === 0) stored.record.status = 'ready';
        return { ...stored.record };
      }
      case 'meetings_save_minutes': {
        const stored = this.stored(args);
        const minutes: MinutesRecord = {
          version: (stored.minutes.at(-1)?.version ?? 0) + 1, markdown: String(args.markdown), createdAt: '2025-03-04T15:00:00Z',
          edited: args.edited === true,
        };
        stored.minutes.push(minutes);
        if (stored.record.status === 'processing') stored.record.status = 'ready';
        return minutes;
      }
      case 'meetings_set_case':
        this.stored(args).record.caseId = (args.caseId as string | null) ?? null;
        return { ...this.stored(args).record };
      case 'meetings_mark_ingested':
        this.stored(args).record.ingestedDocumentId = String(args.documentId);
        return null;
      case 'meetings_rename_speaker':
        this.stored(args).speakers[String(args.speakerKey)] = String(args.displayName);
        return null;
      case 'meetings_delete':
        if (this.activeId === args.meetingId) throw 'encerre a gravação antes de apagar a reunião';
        this.stored(args);
        this.library.delete(String(args.meetingId));
        return null;
      case 'meetings_model_provision':
        if (this.model.state !== 'ready') this.model = { state: 'downloading', bytesDone: 0, bytesTotal: 0, error: null };
        return { ...this.model };
      default:
        throw `unknown command ${command}`;
    }
  }
}
