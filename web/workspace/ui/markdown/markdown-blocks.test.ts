import { describe, expect, it } from 'vitest';
import { markdownBlocks } from './markdown-blocks';

describe('blocks of a streaming answer', () => {
  it.each<[string, string, string[]]>([
    ['one paragraph', 'Olá mundo', ['Olá mundo']],
    ['two paragraphs', 'Um.\n\nDois', ['Um.', 'Dois']],
    ['a list kept whole across blank lines', '- a\n\n- b\n\nFim', ['- a\n\n- b', 'Fim']],
    ['an indented continuation stays', '1. a\n\n   mais\n\nFim', ['1. a\n\n   mais', 'Fim']],
    ['blank lines inside a fence do not cut', '```\nx\n\ny\n```\n\nDepois', ['```\nx\n\ny\n```', 'Depois']],
    ['a trailing blank line waits for what follows', 'Um.\n\n', ['Um.\n\n']],
    ['a paragraph may start a few spaces in', 'Um.\n\n Dois\n\n   # Três', ['Um.', ' Dois', '   # Três']],
    ['as deep as its text, a line continues a list item', '- a\n\n  mais\n\n Fim', ['- a\n\n  mais', ' Fim']],
    ['a line less deep than the item ends it', ' 4. a\n\n   b\n\n    c', [' 4. a', '   b\n\n    c']],
    ['after a blank line, a quote or a footnote takes no line in', '> a\n\n b\n\n[^1]: nota\n\n c', ['> a', ' b', '[^1]: nota', ' c']],
    ['four spaces in are code, not a new block', 'Um.\n\n    x = 1', ['Um.\n\n    x = 1']],
  ])('%s', (_case, text, blocks) => {
    expect(markdownBlocks(text)).toEqual(blocks);
    // Nothing is lost: the blocks join back to the text.
    expect(markdownBlocks(text).join('\n\n').replace(/\n{3,}/g, '\n\n')).toBe(text.replace(/\n{3,}/g, '\n\n'));
  });
});
