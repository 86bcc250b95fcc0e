import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { markdownBlocks } from './markdown-blocks';
import { SafeMarkdown } from './SafeMarkdown';
import { StreamingMarkdown } from './StreamingMarkdown';

// Every parse the page makes, by the length of the text parsed.
const parsed = vi.hoisted(() => ({ lengths: [] as number[] }));
vi.mock('react-markdown', async (original) => {
  const real = await original<typeof import('react-markdown')>();
  const Counted = (options: Parameters<typeof real.default>[0]) => {
    parsed.lengths.push(String(options.children ?? '').length);
    return real.default(options);
  };
  return { ...real, default: Counted };
});

afterEach(cleanup);

// Footnote ids carry a per-component prefix; the rest of the markup must match exactly.
const markup = (element: Element) => element.innerHTML.replace(/«[^»]*»|_r_[0-9a-z]+_|:r[0-9a-z]+:/g, 'ID');

const TEXTS: Array<[string, string]> = [
  ['inline marks, code, links', 'Considere **o prazo** legal e a *multa* do contrato, conforme `art. 335` do [CPC](https://x.example/cpc) e www.stf.jus.br, com ~~erro~~ corrigido e contato@escritorio.com.br aqui.'],
  ['bold across many words', 'Um **negrito que atravessa várias palavras do texto** e segue mais um pouco _itálico longo também_ fim.'],
  ['a setext heading underline', 'Título com várias palavras aqui\n==='],
  ['a setext underline of dashes', 'Outro título com palavras\n---\ndepois'],
  ['a table under a line', 'a b | c d\n--- | ---\nx y | z w'],
  ['a table whose cells a cut would split', 'x | a b | c\n- | - | -\nu | v | w'],
  ['a table whose last header cell has no pipe', 'a | bb cc dd\n:-|-'],
  ['a list interrupting the paragraph', 'Texto com algumas palavras aqui\n- item um dois três\n- item quatro'],
  ['unpaired delimiters', '2 * 3 = 6 e mais palavras _ soltas aqui e [colchete aberto e `crase solta no fim'],
  ['raw HTML and an unsafe link', 'antes <b>negrito</b> depois <script>x</script> e [clique](javascript:alert(1)) fim do texto'],
  ['soft and hard breaks', 'linha um com palavras  \nlinha dois com mais\nlinha três e fim'],
  ['several blocks', 'Um parágrafo curto.\n\nDois com **negrito** aqui e ali.\n\n- lista\n- mais itens da lista\n\nFim com palavras.'],
  ['a footnote', 'Texto[^1] com nota e mais palavras.\n\n[^1]: A nota de rodapé.'],
  ['a heading first', '# Título do parecer com várias palavras\nSegue o texto do parecer.'],
];

describe('StreamingMarkdown', () => {
  // The reference is the plain renderer over the same blocks (for one block, the whole text).
  const Blocks = ({ text }: { text: string }) => (
    <>
      {markdownBlocks(text).map((block, index) => (
        <SafeMarkdown key={index} text={block} />
      ))}
    </>
  );

  it.each(TEXTS)('draws every prefix exactly as the finished renderer does: %s', (_case, text) => {
    const streaming = render(<StreamingMarkdown text="" chunkLength={6} />);
    const finished = render(<Blocks text="" />);
    const mismatches: string[] = [];
    for (let end = 1; end <= text.length; end++) {
      const prefix = text.slice(0, end);
      streaming.rerender(<StreamingMarkdown text={prefix} chunkLength={6} />);
      finished.rerender(<Blocks text={prefix} />);
      if (markup(streaming.container) !== markup(finished.container)) mismatches.push(JSON.stringify(prefix));
    }
    expect(mismatches).toEqual([]);
  });

  it.each<[string, string]>([
    ['paragraphs that start a space in', 'Um **dois**.\n\n Três *quatro*.\n\n  # Cinco\n\n   Seis.'],
    ['an item continued a few spaces in, then a paragraph', '- a\n\n  mais da lista\n\n Fim'],
    ['an item of a list a space in, then a paragraph', 'Antes.\n\n 4. Item da lista\n\n    continua\n\n   O prazo'],
    ['a quote, then a paragraph a space in', '> citação\n\n continua\n\nFim'],
    ['a line less deep than its item', ' 4. a\n\n   b'],
  ])('draws its blocks apart as the whole text draws: %s', (_case, text) => {
    // Each block has a box of its own; what the boxes hold together is what the one box holds.
    const held = (boxes: Element[]) => boxes.map((box) => markup(box).replace(/>\s+</g, '><')).join('');
    const apart = render(<Blocks text={text} />);
    const whole = render(<SafeMarkdown text={text} />);
    expect(apart.container.children.length).toBeGreaterThan(1);
    expect(held([...apart.container.children])).toBe(held([...whole.container.children]));
  });

  it('a paragraph that starts a space in does not leave the rest of the answer to be parsed whole', () => {
    const view = render(<StreamingMarkdown text="" />);
    let text = '';
    let lastParse: number[] = [];
    for (let paragraph = 0; paragraph < 40; paragraph++) {
      for (const word of ['\n\n O', ' prazo', ' é', ' de', ' **15 dias**', ' úteis.']) {
        text += paragraph === 0 ? word.trimStart() : word;
        parsed.lengths.length = 0;
        view.rerender(<StreamingMarkdown text={text} />);
        lastParse = [...parsed.lengths];
      }
    }
    expect(text.length).toBeGreaterThan(1000);
    expect(view.container.querySelectorAll('p')).toHaveLength(40);
    expect(lastParse.reduce((sum, length) => sum + length, 0)).toBeLessThan(100);
  });

  it('parses only the end of a long paragraph for each new word', () => {
    const words = Array.from({ length: 600 }, (_, index) => (index % 40 === 7 ? `**palavra${index}**` : `palavra${index}`));
    const view = render(<StreamingMarkdown text="" />);
    let text = '';
    let lastParse: number[] = [];
    for (const word of words) {
      text += `${word} `;
      parsed.lengths.length = 0;
      view.rerender(<StreamingMarkdown text={text} />);
      lastParse = [...parsed.lengths];
    }
    expect(text.length).toBeGreaterThan(5000);
    expect(view.container.textContent).toBe(text.replace(/\*\*/g, '').trim());
    // At most the last chunk (and now and then the one being closed), never the paragraph so far.
    expect(lastParse.reduce((sum, length) => sum + length, 0)).toBeLessThan(1000);
    expect(view.container.querySelectorAll('strong')).toHaveLength(15);
  });
});
