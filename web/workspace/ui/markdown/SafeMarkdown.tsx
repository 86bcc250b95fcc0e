// The page's one renderer of text that comes from the assistant, the service or documents:
// GitHub-flavoured Markdown, raw HTML kept as literal text, only web and e-mail links, no
// remote images. Memoized, so a finished answer is not parsed again when another one streams.
import { memo, useId, useMemo } from 'react';
import Markdown, { type Options } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { prefixFootnoteLabel } from './footnote-label';
import { MARKDOWN_ELEMENTS } from './markdown-elements';
import { safeUrl } from './safe-url';

const PLUGINS = [remarkGfm];

/** The options every rendering of page text shares, footnote ids prefixed for this text alone. */
export function useMarkdownOptions(): Omit<Options, 'children'> {
  // Footnote ids of one text must not collide with another text's on the same page.
  const prefix = useId();
  return useMemo(
    () => ({
      remarkPlugins: PLUGINS,
      remarkRehypeOptions: {
        clobberPrefix: `${prefix}-`,
        footnoteLabel: 'Notas',
        footnoteLabelProperties: { className: ['sr-only'] },
        footnoteBackLabel: (index: number) => `Voltar à referência ${index + 1}`,
      },
      rehypePlugins: [[prefixFootnoteLabel, `${prefix}-`]],
      urlTransform: safeUrl,
      components: MARKDOWN_ELEMENTS,
    }),
    [prefix],
  );
}

export const markdownBoxClass = (className?: string) => `markdown-answer ${className ?? ''}`;

export interface SafeMarkdownProps {
  text: string;
  className?: string;
}

function SafeMarkdownText({ text, className }: SafeMarkdownProps) {
  const options = useMarkdownOptions();
  return (
    <div className={markdownBoxClass(className)}>
      <Markdown {...options}>{text}</Markdown>
    </div>
  );
}

export const SafeMarkdown = memo(SafeMarkdownText);
