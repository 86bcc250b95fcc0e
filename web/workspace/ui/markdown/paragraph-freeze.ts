// The engine lays a paragraph out again whole whenever text is added to it, so the words streamed
// into a long paragraph cost more the longer it gets. Lines already complete can be moved into a
// block of their own that later words do not touch: lines break greedily, so the text before the
// start of a line breaks into the same lines on its own, and the text from there on starts a new
// line either way. To move them, the place where the last line starts on screen is read in the
// page's own text and carried back to the Markdown source, through the positions the parse gives.

/** A chunk's parse tree, as far as the mapping needs it. */
export interface SourceNode {
  type: string;
  value?: string;
  children?: SourceNode[];
  position?: { start: { offset?: number }; end: { offset?: number } };
}

/** A piece of the text a chunk shows; `source` is where it stands verbatim in the chunk, or null. */
export interface TextRun {
  text: string;
  source: number | null;
}

// Marks whose text is their children's; anything else (a footnote, an image, a break, raw HTML)
// shows text of its own or none, and the chunk is not mapped.
const WRAPPERS = new Set(['paragraph', 'strong', 'emphasis', 'delete', 'link']);

/** What the chunk shows, as runs in order, or null when the shown text cannot be tied to the source. */
export function chunkRuns(tree: SourceNode, chunk: string): TextRun[] | null {
  const runs: TextRun[] = [];
  const walk = (node: SourceNode): boolean => {
    if (node.type === 'text') {
      const value = node.value ?? '';
      const start = node.position?.start.offset;
      const end = node.position?.end.offset;
      const verbatim = start !== undefined && end !== undefined && chunk.slice(start, end) === value;
      runs.push({ text: value, source: verbatim ? start : null });
      return true;
    }
    if (node.type === 'inlineCode') {
      runs.push({ text: node.value ?? '', source: null });
      return true;
    }
    return WRAPPERS.has(node.type) && (node.children ?? []).every(walk);
  };
  return (tree.children ?? []).every(walk) ? runs : null;
}

/** A run placed in a segment: `at` is where its text starts in what the segment shows, `source` in the segment's source. */
export interface PlacedRun {
  at: number;
  text: string;
  source: number | null;
  /** The run is the first of its chunk: a line that starts with it starts at the chunk. */
  opensChunk: boolean;
  chunkStart: number;
}

/**
 * The runs of a segment drawn as `chunks` with one blank between them (the blank each chunk but
 * the last ends with), or null when a chunk cannot be mapped.
 */
export function placeRuns(chunks: readonly string[], runsOf: (chunk: string) => TextRun[] | null): PlacedRun[] | null {
  const placed: PlacedRun[] = [];
  let at = 0;
  let chunkStart = 0;
  for (const [index, chunk] of chunks.entries()) {
    if (index > 0) {
      placed.push({ at, text: ' ', source: chunkStart - 1, opensChunk: false, chunkStart });
      at += 1;
    }
    const runs = runsOf(chunk);
    if (runs === null) return null;
    for (const [runIndex, run] of runs.entries()) {
      placed.push({ at, text: run.text, source: run.source === null ? null : chunkStart + run.source, opensChunk: runIndex === 0, chunkStart });
      at += run.text.length;
    }
    chunkStart += chunk.length;
  }
  return placed;
}

export const shownText = (runs: readonly PlacedRun[]) => runs.map((run) => run.text).join('');

/** The source offset of the shown character at `at`, or null when it has none. */
export function sourceOffset(runs: readonly PlacedRun[], at: number): number | null {
  for (const run of runs) {
    if (at < run.at || at >= run.at + run.text.length) continue;
    if (at === run.at && run.opensChunk) return run.chunkStart;
    return run.source === null ? null : run.source + (at - run.at);
  }
  return null;
}

/**
 * Where the last line of `element`'s text starts, as an offset into its text, or null when the
 * text shows no box. Tops of the characters of one paragraph never decrease; blanks may have no
 * box of their own and are stepped over.
 */
export function lastLineStart(element: Element, lineHeight: number): number | null {
  const walker = element.ownerDocument.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  const starts: number[] = [];
  let length = 0;
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    nodes.push(node as Text);
    starts.push(length);
    length += (node as Text).length;
  }
  if (length === 0) return null;
  const range = element.ownerDocument.createRange();
  const topAt = (offset: number): number | null => {
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle]! <= offset) low = middle;
      else high = middle - 1;
    }
    const node = nodes[low]!;
    const inNode = offset - starts[low]!;
    if (/\s/.test(node.data[inNode] ?? ' ')) return null;
    range.setStart(node, inNode);
    range.setEnd(node, inNode + 1);
    const box = range.getBoundingClientRect();
    return box.width > 0 || box.height > 0 ? box.top : null;
  };
  let last = length - 1;
  let lastTop = topAt(last);
  while (lastTop === null && last > 0) lastTop = topAt(--last);
  if (lastTop === null) return null;
  const onLastLine = (offset: number) => {
    for (let probe = offset; probe <= last; probe++) {
      const top = topAt(probe);
      if (top !== null) return top > lastTop - lineHeight / 2;
    }
    return true;
  };
  let low = 0;
  let high = last;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (onLastLine(middle)) high = middle;
    else low = middle + 1;
  }
  // `low` may be a blank at the end of the line above; the line starts at the next character.
  while (low < last && topAt(low) === null) low += 1;
  return low;
}

/**
 * Where the lines of `element` above its last one end, as an offset into the source of the
 * `chunks` it draws, or null while they are fewer than `lines` or cannot be tied to the source.
 */
export function finishedLinesEnd(
  element: Element,
  chunks: readonly string[],
  runsOf: (chunk: string) => TextRun[] | null,
  lines: number,
): number | null {
  const lineHeight = Number.parseFloat(getComputedStyle(element).lineHeight);
  if (!(lineHeight > 0) || element.getBoundingClientRect().height < lines * lineHeight) return null;
  const runs = placeRuns(chunks, runsOf);
  if (runs === null || element.textContent !== shownText(runs)) return null;
  const start = lastLineStart(element, lineHeight);
  return start === null || start === 0 ? null : sourceOffset(runs, start);
}
