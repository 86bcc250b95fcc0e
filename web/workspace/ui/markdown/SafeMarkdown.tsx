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

export interface SafeMarkdownProps {
  text: string;
  className?: string;
}

function SafeMarkdownText({ text, className }: SafeMarkdownProps) {
  // Footnote ids of one text must not collide with another text's on the same page.
  const prefix = useId();
  const options = useMemo(
    () => ({
      clobberPrefix: `${prefix}-`,
      footnoteLabel: 'Notas',
      footnoteLabelProperties: { className: ['sr-only'] },
      footnoteBackLabel: (index: number) => `Voltar à referência ${index + 1}`,
    }),
    [prefix],
  );
  const steps = useMemo<Options['rehypePlugins']>(() => [[prefixFootnoteLabel, `${prefix}-`]], [prefix]);
  return (
    <div className={`break-words leading-relaxed ${className ?? ''}`}>
      <Markdown
        remarkPlugins={PLUGINS}
        remarkRehypeOptions={options}
        rehypePlugins={steps}
        urlTransform={safeUrl}
        components={MARKDOWN_ELEMENTS}
      >
        {text}
      </Markdown>
    </div>
  );
}

export const SafeMarkdown = memo(SafeMarkdownText);
