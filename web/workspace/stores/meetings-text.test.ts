import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../shared/api/error';
import { errorText, formatClock, formatMegabytes, meetingLabel, minutesFileStem, speakerName } from './meetings-text';
import { BLOB_LIFETIME_MS, saveBlob } from '../../shared/save-file';

describe('meeting texts', () => {
  it.each([[-5, '00:00'], [999, '00:00'], [61_000, '01:01'], [75 * 60_000, '75:00']])('formatClock(%d) is %s', (ms, text) => {
    expect(formatClock(ms)).toBe(text);
  });

  it.each([[890_000_000, '890 MB'], [1_250_000, '1.3 MB'], [0, '0 MB']])('formatMegabytes(%d) is %s', (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text);
  });

  it.each([
    [{ eu: 'Dra. Ana' }, 'eu', 'Dra. Ana'],
    [{}, 'eu', 'Eu (microfone)'],
    [{}, 'remoto', 'Remoto (sistema)'],
    [{}, 'incerto', 'Incerto (sobreposição)'],
    [{}, 'outro', 'outro'],
  ])('speakerName(%o, %s) is %s', (speakers, key, name) => {
    expect(speakerName(speakers, key)).toBe(name);
  });

  it.each([
    [new ApiError(500, 'x', 'mensagem do serviço'), 'mensagem do serviço'],
    ['texto do shell', 'texto do shell'],
  ])('errorText passes %o through', (error, text) => expect(errorText(error)).toBe(text));

  it('names an untitled meeting by its start', () => {
    const meeting = { title: '', startedAt: '2025-03-04T14:05:09Z' };
    expect(meetingLabel(meeting)).toBe('2025-03-04 14:05');
    expect(minutesFileStem(meeting)).toBe('ata-2025-03-04T14:05:09Z');
    expect(minutesFileStem({ title: '..'.concat('x'.repeat(50)), startedAt: '' })).toBe(`ata-${'x'.repeat(38)}`);
  });
});

describe('saveBlob', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('clicks a download link and keeps the address alive about a minute', () => {
    vi.useFakeTimers();
    const events: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((address) => void events.push(`revoke ${address}`));
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      events.push(`click ${this.href} as ${this.download}`);
    });
    saveBlob(new Blob(['x']), 'ata.md');
    expect(events).toEqual(['click blob:x as ata.md']);
    vi.advanceTimersByTime(BLOB_LIFETIME_MS - 1000);
    expect(events).toHaveLength(1);
    vi.advanceTimersByTime(1000);
    expect(events).toEqual(['click blob:x as ata.md', 'revoke blob:x']);
    expect(BLOB_LIFETIME_MS).toBeGreaterThanOrEqual(50_000);
  });
});
