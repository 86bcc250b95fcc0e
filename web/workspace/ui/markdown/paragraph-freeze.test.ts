import { describe, expect, it } from 'vitest';
import { chunkRuns, placeRuns, shownText, sourceOffset, type SourceNode } from './paragraph-freeze';

// Parse-tree nodes as the Markdown parser gives them: a type, a value or children, and where the
// node stands in the source.
const at = (start: number, end: number) => ({ position: { start: { offset: start }, end: { offset: end } } });
const text = (value: string, start: number, end = start + value.length): SourceNode => ({ type: 'text', value, ...at(start, end) });
const node = (type: string, start: number, end: number, children: SourceNode[] = [], value?: string): SourceNode => ({
  type, children, value, ...at(start, end),
});
const root = (...children: SourceNode[]): SourceNode => ({ type: 'root', children: [node('paragraph', 0, 0, children)] });

describe('what a chunk shows, tied to its source', () => {
  it.each<[string, string, SourceNode, Array<[string, number | null]> | null]>([
    ['plain words', 'Olá mundo ', root(text('Olá mundo', 0)), [['Olá mundo', 0]]],
    ['bold and a link', 'a **b** [c](https://x.example) d', root(
      text('a ', 0), node('strong', 2, 7, [text('b', 4)]), text(' ', 7), node('link', 8, 30, [text('c', 9)]), text(' d', 30),
    ), [['a ', 0], ['b', 4], [' ', 7], ['c', 9], [' d', 30]]],
    ['an escape shows other text than the source', 'a \\* b', root(text('a * b', 0, 6)), [['a * b', null]]],
    ['inline code shows its text without the backticks', 'ver `x` aqui', root(text('ver ', 0), node('inlineCode', 4, 7, [], 'x'), text(' aqui', 7)), [
      ['ver ', 0], ['x', null], [' aqui', 7],
    ]],
    ['a footnote shows a number of its own', 'a[^1]', root(text('a', 0), node('footnoteReference', 1, 5)), null],
    ['a hard break', 'a  \nb', root(text('a', 0), node('break', 1, 4), text('b', 4)), null],
  ])('%s', (_case, chunk, tree, expected) => {
    const runs = chunkRuns(tree, chunk);
    expect(runs && runs.map((run) => [run.text, run.source])).toEqual(expected);
  });
});

describe('a shown offset carried back to the source', () => {
  // "Olá " and "a **b** c" drawn as one paragraph: "Olá a b c".
  const chunks = ['Olá ', 'a **b** c'];
  const runsOf = (chunk: string) =>
    chunk === 'Olá ' ? [{ text: 'Olá', source: 0 }] : chunkRuns(root(text('a ', 0), node('strong', 2, 7, [text('b', 4)]), text(' c', 7)), chunk);
  const runs = placeRuns(chunks, runsOf)!;

  it('places the chunks with one blank between them', () => {
    expect(shownText(runs)).toBe('Olá a b c');
  });

  it.each<[string, number, number | null]>([
    ['the first character', 0, 0],
    ['inside the first chunk', 2, 2],
    ['the blank between chunks', 3, 3],
    ['the start of a chunk', 4, 4],
    ['inside a bold word', 6, 8],
    ['after the bold word', 7, 11],
    ['past the end', 9, null],
  ])('%s', (_case, shown, source) => {
    expect(sourceOffset(runs, shown)).toBe(source);
    if (source !== null && shown > 0) expect(shownText(runs)[shown]).toBe(`Olá ${chunks[1]}`[source]);
  });

  it('a chunk that cannot be tied to its source leaves the segment unmapped', () => {
    expect(placeRuns(['Olá ', 'a[^1]'], (chunk) => (chunk === 'Olá ' ? [{ text: 'Olá', source: 0 }] : null))).toBeNull();
  });
});
