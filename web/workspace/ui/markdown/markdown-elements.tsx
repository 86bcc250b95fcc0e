// How each Markdown element of assistant and service text is drawn: links leave only for the
// system browser, everything else that could navigate or fetch is drawn as inert text.
import { Image } from 'lucide-react';
import type { AnchorHTMLAttributes, JSX, MouseEvent, ReactNode } from 'react';
import type { Components, ExtraProps } from 'react-markdown';
import { isFragment } from './safe-url';

type Props<K extends keyof JSX.IntrinsicElements> = JSX.IntrinsicElements[K] & ExtraProps;
type HastNode = NonNullable<ExtraProps['node']>;
type HastChild = HastNode['children'][number];

const LINK = 'text-primary-700 underline underline-offset-2 hover:text-primary-800';
// The outer margins go with the box (markdown-answer), which may hold one block or several.
const BLOCK = 'my-[.5em]';

function join(...names: Array<string | undefined>): string {
  return names.filter((name) => name !== undefined && name !== '').join(' ');
}

function textOf(node: HastChild | HastNode): string {
  if (node.type === 'text') return node.value;
  if (node.type !== 'element') return '';
  if (node.tagName === 'img') return String(node.properties.alt ?? '');
  return node.children.map(textOf).join('');
}

function holdsImage(node: HastChild | HastNode): boolean {
  return node.type === 'element' && (node.tagName === 'img' || node.children.some(holdsImage));
}

/** An in-text jump (footnotes) scrolls to its target without touching the page's address. */
function jumpTo(event: MouseEvent<HTMLButtonElement>, href: string): void {
  event.preventDefault();
  const target = event.currentTarget.ownerDocument.getElementById(href.slice(1));
  target?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
}

type Passed = Pick<AnchorHTMLAttributes<HTMLElement>, 'id' | 'aria-label' | 'aria-describedby'>;

function OutsideLink({ href, title, children, ...passed }: Passed & { href: string; title?: string; children: ReactNode }) {
  return (
    <a {...passed} href={href} target="_blank" rel="noopener noreferrer" title={title ?? href} className={LINK}>
      {children}
    </a>
  );
}

function Link({ href, title, children, node, id, 'aria-label': label, 'aria-describedby': describedBy }: Props<'a'>) {
  const passed: Passed = { id, 'aria-label': label, 'aria-describedby': describedBy };
  // An image inside a link would become a link inside a link: show its words instead.
  const words = node !== undefined && holdsImage(node) ? textOf(node) : children;
  if (href === undefined || href === '') {
    return (
      <span {...passed} className="underline decoration-dotted">
        {words}
      </span>
    );
  }
  if (isFragment(href)) {
    return (
      <button {...passed} type="button" className={`${LINK} cursor-pointer`} onClick={(event) => jumpTo(event, href)}>
        {words}
      </button>
    );
  }
  return (
    <OutsideLink {...passed} href={href} title={title}>
      {words}
    </OutsideLink>
  );
}

/** Remote images are never fetched: the address becomes a link to open outside. */
function Picture({ src, alt, title }: Props<'img'>) {
  const address = typeof src === 'string' ? src : '';
  const words = alt !== undefined && alt !== '' ? alt : address;
  const mark = <Image aria-hidden className="mr-1 inline size-3.5 align-[-2px]" />;
  if (address === '' || isFragment(address)) {
    return (
      <span className="text-ink-muted">
        {mark}
        {words === '' ? 'imagem' : words}
      </span>
    );
  }
  return (
    <OutsideLink href={address} title={title}>
      {mark}
      {words}
    </OutsideLink>
  );
}

export const MARKDOWN_ELEMENTS: Components = {
  a: Link,
  img: Picture,
  p: ({ node: _node, className, ...rest }: Props<'p'>) => <p className={join(BLOCK, className)} {...rest} />,
  h1: ({ node: _node, className, ...rest }: Props<'h1'>) => (
    <h1 className={join(BLOCK, 'text-[1.15em] font-semibold', className)} {...rest} />
  ),
  h2: ({ node: _node, className, ...rest }: Props<'h2'>) => (
    <h2 className={join(BLOCK, 'text-[1.08em] font-semibold', className)} {...rest} />
  ),
  h3: ({ node: _node, className, ...rest }: Props<'h3'>) => (
    <h3 className={join(BLOCK, 'text-[1em] font-semibold', className)} {...rest} />
  ),
  h4: ({ node: _node, className, ...rest }: Props<'h4'>) => (
    <h4 className={join(BLOCK, 'text-[1em] font-semibold', className)} {...rest} />
  ),
  ul: ({ node: _node, className, ...rest }: Props<'ul'>) => (
    <ul
      className={join(BLOCK, className?.includes('contains-task-list') ? 'list-none pl-1' : 'list-disc pl-5', className)}
      {...rest}
    />
  ),
  ol: ({ node: _node, className, ...rest }: Props<'ol'>) => <ol className={join(BLOCK, 'list-decimal pl-5', className)} {...rest} />,
  li: ({ node: _node, className, ...rest }: Props<'li'>) => <li className={join('my-[.25em]', className)} {...rest} />,
  blockquote: ({ node: _node, className, ...rest }: Props<'blockquote'>) => (
    <blockquote className={join(BLOCK, 'border-l-2 border-line-strong pl-3 text-ink-secondary', className)} {...rest} />
  ),
  pre: ({ node: _node, className, ...rest }: Props<'pre'>) => (
    <pre
      className={join(
        BLOCK,
        'overflow-x-auto rounded-md border border-line bg-surface p-3 font-mono text-xs [&>code]:border-0 [&>code]:bg-transparent [&>code]:p-0',
        className,
      )}
      {...rest}
    />
  ),
  code: ({ node: _node, className, ...rest }: Props<'code'>) => (
    <code className={join('rounded border border-line bg-surface px-1 font-mono text-[0.92em]', className)} {...rest} />
  ),
  table: ({ node: _node, className, ...rest }: Props<'table'>) => (
    <div className={join(BLOCK, 'overflow-x-auto')}>
      <table className={join('border-collapse tabular-nums', className)} {...rest} />
    </div>
  ),
  th: ({ node: _node, className, ...rest }: Props<'th'>) => (
    <th className={join('border border-line bg-surface-sunken px-2 py-1 text-left font-semibold', className)} {...rest} />
  ),
  td: ({ node: _node, className, ...rest }: Props<'td'>) => (
    <td className={join('border border-line px-2 py-1 align-top', className)} {...rest} />
  ),
  hr: ({ node: _node, className, ...rest }: Props<'hr'>) => <hr className={join('my-3 border-line', className)} {...rest} />,
};
