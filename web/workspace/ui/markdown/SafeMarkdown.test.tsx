import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SafeMarkdown } from './SafeMarkdown';

afterEach(() => {
  cleanup();
  // jsdom has no scrolling; a test that needs it installs its own.
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

const show = (text: string) => render(<SafeMarkdown text={text} />).container;

describe('SafeMarkdown', () => {
  it.each([
    ['a block', '<script>alert(1)</script>', '<script>alert(1)</script>'],
    ['inline', 'antes <img src="https://x.example/p.png" onerror="alert(1)"> depois', '<img src="https://x.example/p.png" onerror="alert(1)">'],
  ])('shows raw HTML (%s) as literal text', (_case, text, literal) => {
    const container = show(text);
    expect(container.textContent).toContain(literal);
    expect(container.querySelector('script, img')).toBeNull();
  });

  it('opens web and e-mail links outside, with no opener or referrer', () => {
    const container = show('[Lei](https://www.planalto.gov.br/lei) e [escreva](mailto:a@example.com) e www.stf.jus.br');
    const hrefs = [...container.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.target, a.rel]);
    expect(hrefs).toEqual([
      ['https://www.planalto.gov.br/lei', '_blank', 'noopener noreferrer'],
      ['mailto:a@example.com', '_blank', 'noopener noreferrer'],
      ['http://www.stf.jus.br', '_blank', 'noopener noreferrer'],
    ]);
  });

  it.each([
    ['a script address', '[clique](javascript:alert(1))'],
    ['a data address', '[clique](data:text/html,oi)'],
    ['a relative address', '[clique](./outra.html)'],
    ['a root address', '[clique](/index.html)'],
  ])('keeps the words of a link to %s but nothing that navigates', (_case, text) => {
    const container = show(text);
    expect(screen.getByText('clique')).toBeTruthy();
    expect(container.querySelector('[href], a, [target]')).toBeNull();
  });

  it('does not fetch a remote image: it becomes a link named by its alt text', () => {
    const container = show('![Parecer assinado](https://cdn.example.com/p.png)');
    expect(container.querySelector('img')).toBeNull();
    const link = screen.getByRole('link', { name: 'Parecer assinado' });
    expect(link.getAttribute('href')).toBe('https://cdn.example.com/p.png');
  });

  it('names an image link by its address without alt text, and drops an unsafe image address', () => {
    const container = show('![](https://cdn.example.com/q.png) ![x](javascript:alert(1))');
    expect(screen.getByRole('link', { name: 'https://cdn.example.com/q.png' })).toBeTruthy();
    expect(container.querySelectorAll('a')).toHaveLength(1);
    expect(container.querySelector('img')).toBeNull();
  });

  it('draws an image inside a link as the link words, never a link inside a link', () => {
    const container = show('[![selo](https://cdn.example.com/s.png)](https://example.com)');
    expect(container.querySelectorAll('a')).toHaveLength(1);
    expect(screen.getByRole('link', { name: 'selo' }).getAttribute('href')).toBe('https://example.com');
  });

  it('renders the GitHub extensions: tables, task lists and strikethrough with one or two tildes', () => {
    const container = show('| Prazo | Dias |\n|---|---|\n| Recurso | 15 |\n\n- [x] feito\n- [ ] falta\n\n~um~ e ~~dois~~');
    expect(screen.getByRole('table')).toBeTruthy();
    expect(screen.getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['Recurso', '15']);
    expect([...container.querySelectorAll('input[type=checkbox]')].map((box) => (box as HTMLInputElement).checked)).toEqual([
      true,
      false,
    ]);
    expect([...container.querySelectorAll('del')].map((del) => del.textContent)).toEqual(['um', 'dois']);
  });

  it('jumps to a footnote inside the text without changing the page address', () => {
    const scroll = vi.fn();
    Element.prototype.scrollIntoView = scroll;
    const container = show('Ver nota[^1].\n\n[^1]: Art. 5º.');
    const reference = screen.getByRole('button', { name: '1' });
    expect(container.querySelector('[href]')).toBeNull();
    fireEvent.click(reference);
    expect(scroll).toHaveBeenCalledOnce();
    expect((scroll.mock.contexts[0] as Element).textContent).toContain('Art. 5º.');
  });

  it('gives the footnotes of two texts on one page different ids', () => {
    const container = render(
      <>
        <SafeMarkdown text={'a[^1]\n\n[^1]: um'} />
        <SafeMarkdown text={'b[^1]\n\n[^1]: dois'} />
      </>,
    ).container;
    const ids = [...container.querySelectorAll('[id]')].map((element) => element.id);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
