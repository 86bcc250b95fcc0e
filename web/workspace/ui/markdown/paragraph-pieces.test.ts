import { describe, expect, it } from 'vitest';
import { paragraphPieces, type PieceReading } from './paragraph-pieces';

// A paragraph whose `**` pairs up inside the piece is closed.
const pairs = (piece: string): PieceReading => ({ paragraph: true, closed: (piece.split('**').length - 1) % 2 === 0 });

describe('pieces of a streaming paragraph', () => {
  it.each<[string, string, string[] | null]>([
    ['after a single space, before a letter', 'aa bb cc dd', ['aa ', 'bb ', 'cc ', 'dd']],
    ['not before a digit, a mark or a second space', 'aa 1. bb  cc -dd', ['aa 1. ', 'bb  cc -dd']],
    ['not after a line break', 'aa\nbb\ncc dd', ['aa\nbb\ncc ', 'dd']],
    ['never in a line holding a pipe', 'aa | bb cc\nee ff', ['aa | bb cc\nee ', 'ff']],
    ['a piece left open grows until it closes', 'aa ** bb cc ** dd ee', ['aa ** bb cc ** ', 'dd ', 'ee']],
  ])('%s', (_case, text, pieces) => {
    const result = paragraphPieces(text, pairs, 2);
    expect(result).toEqual(pieces);
    expect(result?.join('')).toBe(text);
  });

  it('gives up on text that does not begin as a paragraph, or ends as something else', () => {
    expect(paragraphPieces('# aa bb cc', (piece) => ({ paragraph: !piece.startsWith('#'), closed: true }), 2)).toBeNull();
    expect(paragraphPieces('aa bb\n===', (piece) => ({ paragraph: !piece.includes('='), closed: true }), 2)).toBeNull();
  });
});
