// An answer still being streamed, drawn as the same safe Markdown as a finished one: its finished
// blocks are parsed once each, and the block being written is cut into paragraph chunks of which
// only the last is parsed again for a token. Lines of a long paragraph that are complete on
// screen move into blocks of their own, so a token lays out only the last lines. The finished
// answer is drawn whole by SafeMarkdown.
import { Fragment, memo, useRef, type ComponentType, type CSSProperties, type ReactElement, type ReactNode } from 'react';
import Markdown from 'react-markdown';
import { markdownBlocks } from './markdown-blocks';
import { MARKDOWN_ELEMENTS } from './markdown-elements';
import { CHUNK_LENGTH, cutAt, paragraphChunks, type ChunkReading } from './paragraph-chunks';
import { chunkRuns, finishedLinesEnd, type SourceNode, type TextRun } from './paragraph-freeze';
import { SafeMarkdown, markdownBoxClass, useMarkdownOptions } from './SafeMarkdown';
import { useFinishedLines } from './use-finished-lines';

// Left as literal text, these could still pair with something later in the paragraph.
const UNPAIRED = /[*_~`[\]<]/;

function holdsUnpaired(node: SourceNode): boolean {
  if (node.type === 'text') return UNPAIRED.test(node.value ?? '');
  return (node.children ?? []).some(holdsUnpaired);
}

function readTree(tree: SourceNode): ChunkReading {
  const children = tree.children ?? [];
  const paragraph = children.length === 1 && children[0]!.type === 'paragraph';
  return { paragraph, closed: paragraph && !holdsUnpaired(children[0]!) };
}

interface Parsed {
  reading: ChunkReading;
  /** The chunk's inline content, its paragraph element left out. */
  content: ReactElement;
  /** What the chunk shows, tied to its source; null when it shows text of its own (a footnote, say). */
  runs: TextRun[] | null;
}

const Paragraph = MARKDOWN_ELEMENTS.p as ComponentType<{ children?: ReactNode }>;

// A chunk of words, digits, spaces and sentence punctuation that begins with a letter is, to
// Markdown, only its text without the trailing spaces (no mark, escape, entity, address or line
// start among these characters): most of a streamed paragraph is drawn without a parse.
const PLAIN = /^\p{L}[\p{L}\p{M}\p{N} ,.;:!?()'"\u2018\u2019\u201C\u201D\u2026\u2013\u2014-]*$/u;
const plain = (chunk: string) => PLAIN.test(chunk) && !/www\./i.test(chunk);

// The live lines are moved out once they reach this many; one line always stays live. Every
// token repaints the live lines whole, so the fewer they are the less each token paints.
const FREEZE_LINES = 2;
const LINE_BLOCK: CSSProperties = { display: 'block' };

interface BlockProps {
  text: string;
  chunkLength?: number;
}

function StreamingBlockView({ text, chunkLength = CHUNK_LENGTH }: BlockProps) {
  const options = useMarkdownOptions();
  const cache = useRef(new Map<string, Parsed>());
  // Once a long block has shown it is no paragraph, it is drawn whole until it ends.
  const whole = useRef<string | null>(null);
  const box = useRef<HTMLDivElement | null>(null);
  const live = useRef<HTMLElement | null>(null);
  const liveHeight = useRef<{ element: Element | null; height: number }>({ element: null, height: 0 });
  const frozen = useRef<{ ends: readonly number[]; lines: ReactElement[] }>({ ends: [], lines: [] });

  const previous = cache.current;
  const used = new Map<string, Parsed>();
  cache.current = used;
  const parse = (chunk: string): Parsed => {
    let parsed = used.get(chunk) ?? previous.get(chunk);
    if (parsed === undefined && plain(chunk)) {
      parsed = { reading: { paragraph: true, closed: true }, content: <>{chunk.trimEnd()}</>, runs: [{ text: chunk.trimEnd(), source: 0 }] };
    }
    if (parsed === undefined) {
      const seen: { tree?: SourceNode } = {};
      const read = () => (tree: SourceNode) => {
        seen.tree = tree;
      };
      // react-markdown's Markdown is a plain function of its options: called here, the same parse
      // gives both the chunk's shape and what it draws.
      const content = Markdown({
        ...options,
        children: chunk,
        remarkPlugins: [...(options.remarkPlugins ?? []), read],
        disallowedElements: ['p'],
        unwrapDisallowed: true,
      });
      const tree = seen.tree;
      parsed = { reading: tree ? readTree(tree) : { paragraph: false, closed: false }, content, runs: tree ? chunkRuns(tree, chunk) : null };
    }
    used.set(chunk, parsed);
    return parsed;
  };
  const chunksOf = (part: string) => paragraphChunks(part, (chunk) => parse(chunk).reading, chunkLength);

  // After each commit, once the live lines are many, the ones above the last move into a block:
  // where they end must be a place a chunk may begin, with the lines before it a closed paragraph.
  let liveStart = 0;
  let chunks: string[] | null = null;
  const nextEnd = () => {
    const element = live.current ?? box.current?.firstElementChild ?? null;
    if (element === null || chunks === null || text.includes('|')) return null;
    // A commit that begins a line also scrolls the column, which repaints all of it: the lines
    // move out at the next commit, a cheap one, unless this one began more than that line.
    const height = element.getBoundingClientRect().height;
    const grew = liveHeight.current.element === element && height > liveHeight.current.height;
    liveHeight.current = { element, height };
    const end = finishedLinesEnd(element, chunks, (chunk) => used.get(chunk)?.runs ?? null, grew ? FREEZE_LINES + 1 : FREEZE_LINES);
    if (end === null || !cutAt(text, liveStart + end)) return null;
    const reading = parse(text.slice(liveStart, liveStart + end)).reading;
    return reading.paragraph && reading.closed ? liveStart + end : null;
  };
  const finished = useFinishedLines(text, box, nextEnd);

  const drawnWhole = whole.current !== null && text.startsWith(whole.current);
  if (drawnWhole) finished.reset();
  liveStart = finished.ends().at(-1) ?? 0;
  chunks = drawnWhole ? null : chunksOf(text.slice(liveStart));
  if (chunks === null && liveStart > 0) {
    // The live lines turned the paragraph into something else: it is read whole again.
    finished.reset();
    liveStart = 0;
    chunks = chunksOf(text);
  }
  if (chunks === null) {
    if (text.length > chunkLength) whole.current = text;
    return <SafeMarkdown text={text} />;
  }

  const drawChunks = (list: readonly string[]) => {
    let offset = 0;
    return list.map((chunk, index) => {
      const key = offset;
      offset += chunk.length;
      // The space a chunk ends with is dropped by its own parse; inside the whole it stays.
      return (
        <Fragment key={key}>
          {index > 0 ? ' ' : null}
          {parse(chunk).content}
        </Fragment>
      );
    });
  };
  // The finished lines are drawn again only when one is added: a token touches the live lines alone.
  const ends = finished.ends();
  if (frozen.current.ends !== ends) {
    const before = frozen.current;
    const kept = ends.length >= before.ends.length && before.ends.every((end, index) => ends[index] === end) ? before.lines.length : 0;
    const lines = before.lines.slice(0, kept);
    for (let index = kept; index < ends.length; index++) {
      const start = index === 0 ? 0 : ends[index - 1]!;
      lines.push(
        // The blank the lines end with stays in the text, and collapses at the line's end as before.
        <span key={start} style={LINE_BLOCK}>
          {parse(text.slice(start, ends[index])).content}{' '}
        </span>,
      );
    }
    frozen.current = { ends, lines };
  }
  return (
    <div ref={box} className={markdownBoxClass()}>
      <Paragraph>
        {liveStart === 0
          ? drawChunks(chunks)
          : [
              <FinishedLineBlocks key="finished" lines={frozen.current.lines} />,
              <span key={liveStart} ref={live} style={LINE_BLOCK}>
                {drawChunks(chunks)}
              </span>,
            ]}
      </Paragraph>
    </div>
  );
}

const FinishedLineBlocks = memo(function FinishedLineBlocks({ lines }: { lines: readonly ReactElement[] }) {
  return <>{lines}</>;
});

const StreamingBlock = memo(StreamingBlockView);

export interface StreamingMarkdownProps {
  text: string;
  /** How long a chunk of the paragraph being written grows before a cut is tried. */
  chunkLength?: number;
}

function StreamingMarkdownView({ text, chunkLength }: StreamingMarkdownProps) {
  const blocks = markdownBlocks(text);
  return (
    <>
      {blocks.map((block, index) =>
        index < blocks.length - 1 ? (
          <SafeMarkdown key={index} text={block} />
        ) : (
          <StreamingBlock key={index} text={block} chunkLength={chunkLength} />
        ),
      )}
    </>
  );
}

export const StreamingMarkdown = memo(StreamingMarkdownView);
