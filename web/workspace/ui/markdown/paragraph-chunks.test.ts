import { describe, expect, it } from 'vitest';
import { paragraphChunks, type ChunkReading } from './paragraph-chunks';

// A paragraph whose `**` pairs up inside the chunk is closed.
const pairs = (chunk: string): ChunkReading => ({ paragraph: true, closed: (chunk.split('**').length - 1) % 2 === 0 });

describe('chunks of a streaming paragraph', () => {
  it.each<[string, string, string[] | null]>([
    ['after a single space, before a letter', 'aa bb cc dd', ['aa ', 'bb ', 'cc ', 'dd']],
    ['not before a digit, a mark or a second space', 'aa 1. bb  cc -dd', ['aa 1. ', 'bb  cc -dd']],
    ['not after a line break', 'aa\nbb\ncc dd', ['aa\nbb\ncc ', 'dd']],
    ['never in a line holding a pipe', 'aa | bb cc\nee ff', ['aa | bb cc\nee ', 'ff']],
    ['a chunk left open grows until it closes', 'aa ** bb cc ** dd ee', ['aa ** bb cc ** ', 'dd ', 'ee']],
  ])('%s', (_case, text, chunks) => {
    const result = paragraphChunks(text, pairs, 2);
    expect(result).toEqual(chunks);
    expect(result?.join('')).toBe(text);
  });

  it('gives up on text that does not begin as a paragraph, or ends as something else', () => {
    expect(paragraphChunks('# aa bb cc', (chunk) => ({ paragraph: !chunk.startsWith('#'), closed: true }), 2)).toBeNull();
    expect(paragraphChunks('aa bb\n===', (chunk) => ({ paragraph: !chunk.includes('='), closed: true }), 2)).toBeNull();
  });
});
