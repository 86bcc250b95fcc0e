// Build step: the named pages carry their style sheets inline instead of linking them. A linked
// sheet holds the first paint until its request has gone through the shell's scheme handler, on a
// main thread that is still busy starting the program; inline, the page paints as soon as it is
// parsed. A sheet that no other page links is then left out of the build.
import type { Plugin } from 'vite';

const STYLESHEET_LINK = /<link rel="stylesheet"(?: crossorigin)? href="\/([^"]+\.css)">/g;

export function inlinePageStyles(pages: readonly string[]): Plugin {
  return {
    name: 'norvalesk:inline-page-styles',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const inlined = new Set<string>();
      for (const page of pages) {
        const html = bundle[page];
        if (html?.type !== 'asset' || typeof html.source !== 'string') continue;
        html.source = html.source.replace(STYLESHEET_LINK, (link, file: string) => {
          const sheet = bundle[file];
          if (sheet?.type !== 'asset') return link;
          inlined.add(file);
          const css = typeof sheet.source === 'string' ? sheet.source : new TextDecoder().decode(sheet.source);
          // A sheet's text cannot end the element early: CSS has no use for "</style" outside strings.
          return `<style>${css.replaceAll('</style', '\\3C /style')}</style>`;
        });
      }
      const stillLinked = (file: string) =>
        Object.values(bundle).some(
          (other) => other.type === 'asset' && other.fileName.endsWith('.html') && String(other.source).includes(`/${file}"`),
        );
      for (const file of inlined) if (!stillLinked(file)) delete bundle[file];
    },
  };
}
