import { describe, expect, it } from 'vitest';
import type { Attachment } from '../../stores/workspace-types';
import { fitWithinRoom, leftOutNotice, roomLeft } from './attachment-limits';

const attached = (kind: Attachment['kind'], status: Attachment['status'] = 'indexed'): Attachment => ({
  id: `att-${Math.random()}`, name: kind, sizeBytes: 1, kind, status, progress: 1,
});
const attachedMany = (documents: number, images: number) => [
  ...Array.from({ length: documents }, () => attached('document')),
  ...Array.from({ length: images }, () => attached('image')),
];
const file = (name: string) => ({ name, type: name.endsWith('.png') ? 'image/png' : 'application/pdf' });

describe('roomLeft', () => {
  it.each([
    ['nothing attached', [], { files: 10, images: 4 }],
    ['8 with 3 images', attachedMany(5, 3), { files: 2, images: 1 }],
    ['failed ones count', [attached('document', 'failed'), attached('image', 'failed')], { files: 8, images: 3 }],
    ['full', attachedMany(10, 0), { files: 0, images: 4 }],
  ])('%s', (_case, attachments, expected) => {
    expect(roomLeft(attachments)).toEqual(expected);
  });
});

describe('fitWithinRoom', () => {
  it.each([
    ['two images then two documents on 8 with 3 images', attachedMany(5, 3), ['a.png', 'b.png', 'c.pdf', 'd.pdf'], ['a.png', 'c.pdf'], 2],
    ['two documents then two images on 8 with 3 images', attachedMany(5, 3), ['c.pdf', 'd.pdf', 'a.png', 'b.png'], ['c.pdf', 'd.pdf'], 2],
    ['5 images on an empty question', [], ['1.png', '2.png', '3.png', '4.png', '5.png'], ['1.png', '2.png', '3.png', '4.png'], 1],
    ['documents past images full', attachedMany(0, 4), ['a.png', 'c.pdf'], ['c.pdf'], 1],
    ['anything on a full question', attachedMany(10, 0), ['c.pdf'], [], 1],
    ['everything fitting', [], ['c.pdf', 'a.png'], ['c.pdf', 'a.png'], 0],
  ])('%s', (_case, attachments, chosen, accepted, skipped) => {
    const result = fitWithinRoom(chosen.map(file), roomLeft(attachments));
    expect(result.accepted.map((item) => item.name)).toEqual(accepted);
    expect(result.skipped).toBe(skipped);
  });
});

it('words the notice with the limits and the number left out', () => {
  expect(leftOutNotice(2)).toBe('Limite da pergunta: 10 arquivos, até 4 imagens — 2 ficaram de fora.');
});
