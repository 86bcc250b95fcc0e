// An answer still being streamed, drawn as the same safe Markdown as a finished one: its finished
// blocks are parsed once each, and the block being written is cut into paragraph chunks of which
// only the last is parsed again for a token. The finished answer is drawn whole by SafeMarkdown.
import { Fragment, memo, useRef, type ComponentType, type ReactElement, type ReactNode } from 'react';
import Markdown from 'react-markdown';
import { markdownBlocks } from './markdown-blocks';
import { MARKDOWN_ELEMENTS } from './markdown-elements';
import { CHUNK_LENGTH, paragraphChunks, type ChunkReading } from './paragraph-chunks';
import { SafeMarkdown, markdownBoxClass, useMarkdownOptions } from './SafeMarkdown';

interface TreeNode {
  type: string;
  value?: string;
  children?: TreeNode[];
}

// Left as literal text, these could still pair with something later in the paragraph.
const UNPAIRED = /[*_~`[\]<]/;

function holdsUnpaired(node: TreeNode): boolean {
  if (node.type === 'text') return UNPAIRED.test(node.value ?? '');
  return (node.children ?? []).some(holdsUnpaired);
}

function readTree(tree: TreeNode): ChunkReading {
  const children = tree.children ?? [];
  const paragraph = children.length === 1 && children[0]!.type === 'paragraph';
  return { paragraph, closed: paragraph && !holdsUnpaired(children[0]!) };
}

interface Parsed {
  reading: ChunkReading;
  /** The chunk's inline content, its paragraph element left out. */
  content: ReactElement;
}

const Paragraph = MARKDOWN_ELEMENTS.p as ComponentType<{ children?: ReactNode }>;

// A chunk of words, digits, spaces and sentence punctuation that begins with a letter is, to
// Markdown, only its text without the trailing spaces (no mark, escape, entity, address or line
// start among these characters): most of a streamed paragraph is drawn without a parse.
const PLAIN = /^\p{L}[\p{L}\p{M}\p{N} ,.;:!?()'"\u2018\u2019\u201C\u201D\u2026\u2013\u2014-]*$/u;
const plain = (chunk: string) => PLAIN.test(chunk) && !/www\./i.test(chunk);

interface BlockProps {
  text: string;
  chunkLength?: number;
}

function StreamingBlockView({ text, chunkLength = CHUNK_LENGTH }: BlockProps) {
  const options = useMarkdownOptions();
  const cache = useRef(new Map<string, Parsed>());
  // Once a long block has shown it is no paragraph, it is drawn whole until it ends.
  const whole = useRef<string | null>(null);
  if (whole.current !== null && text.startsWith(whole.current)) return <SafeMarkdown text={text} />;

  const previous = cache.current;
  const used = new Map<string, Parsed>();
  const parse = (chunk: string): Parsed => {
    let parsed = used.get(chunk) ?? previous.get(chunk);
    if (parsed === undefined && plain(chunk)) parsed = { reading: { paragraph: true, closed: true }, content: <>{chunk.trimEnd()}</> };
    if (parsed === undefined) {
      const seen: { reading?: ChunkReading } = {};
      const read = () => (tree: TreeNode) => {
        seen.reading = readTree(tree);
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
      parsed = { reading: seen.reading ?? { paragraph: false, closed: false }, content };
    }
    used.set(chunk, parsed);
    return parsed;
  };
  const chunks = paragraphChunks(text, (chunk) => parse(chunk).reading, chunkLength);
  cache.current = used;
  if (chunks === null) {
    if (text.length > chunkLength) whole.current = text;
    return <SafeMarkdown text={text} />;
  }
  let offset = 0;
  return (
    <div className={markdownBoxClass()}>
      <Paragraph>
        {chunks.map((chunk, index) => {
          const key = offset;
          offset += chunk.length;
          // The space a chunk ends with is dropped by its own parse; inside the whole it stays.
          return (
            <Fragment key={key}>
              {index > 0 ? ' ' : null}
              {parse(chunk).content}
            </Fragment>
          );
        })}
      </Paragraph>
    </div>
  );
}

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
