// Cuts the paragraph being streamed into chunks that each parse on their own to the same inline
// content they have inside the whole, so a token re-parses only the last chunk and a long
// paragraph costs no more per token than a short one.
//
// A cut goes after a single space inside a line, before a letter (so the next chunk cannot open
// a list, heading, quote, fence, definition or HTML block), never in a line holding a `|` (a
// table row depends on the line below it). A chunk is kept only when, parsed alone, it is one
// paragraph and "closed": no emphasis or strike delimiter, backtick, bracket or `<` was left as
// literal text, so nothing in it can still pair with text after it. Anything that turns the
// paragraph into something else (a setext underline, a table, a list that interrupts it) lands
// in a chunk that is then no paragraph; the caller draws the whole text instead.

export interface ChunkReading {
  /** Parsed alone, the chunk is exactly one paragraph. */
  paragraph: boolean;
  /** No delimiter, backtick, bracket or `<` of the chunk was left unpaired as literal text. */
  closed: boolean;
}

/** Characters a chunk wants to try cutting after, at the least. */
export const CHUNK_LENGTH = 320;

const LETTER = /\p{L}/u;
const WHITESPACE = /\s/;

/** A chunk may begin at `index`: after a single blank, at a letter. */
export function cutAt(text: string, index: number): boolean {
  return text[index - 1] === ' ' && index >= 2 && !WHITESPACE.test(text[index - 2]!) && LETTER.test(text[index]!);
}

function lineHasPipe(text: string, index: number): boolean {
  const start = text.lastIndexOf('\n', index - 1) + 1;
  const end = text.indexOf('\n', index);
  return text.slice(start, end < 0 ? text.length : end).includes('|');
}

/** The first place at or after `from` where a cut may go, or -1. */
function nextCut(text: string, from: number, piped: boolean): number {
  for (let index = Math.max(from, 2); index < text.length; index++) {
    if (cutAt(text, index) && !(piped && lineHasPipe(text, index))) return index;
  }
  return -1;
}

/**
 * The chunks of `text` in order (they join back to it), or null when the text is not one
 * paragraph and must be drawn whole. `read` parses a chunk; the caller caches it, since every
 * chunk but the last is asked about again for each token.
 */
export function paragraphChunks(text: string, read: (chunk: string) => ChunkReading, length = CHUNK_LENGTH): string[] | null {
  const piped = text.includes('|');
  const chunks: string[] = [];
  let start = 0;
  let reach = length;
  for (;;) {
    const cut = nextCut(text, start + reach, piped);
    if (cut < 0) break;
    const reading = read(text.slice(start, cut));
    // Text that does not even begin as a paragraph (a heading, a list) is drawn whole.
    if (start === 0 && !reading.paragraph) return null;
    if (reading.paragraph && reading.closed) {
      chunks.push(text.slice(start, cut));
      start = cut;
      reach = length;
    } else {
      // Still open (a bold phrase not yet closed, say): try again further on, not at every word.
      reach = cut - start + length;
    }
  }
  const last = text.slice(start);
  if (!read(last).paragraph) return null;
  chunks.push(last);
  return chunks;
}
