// The meeting minutes' Markdown as the documents the service exports: their text line by line,
// headings without their marks and in bold, list items with a bullet, emphasis marks dropped.
import { writeDocx } from './docx-writer.mjs';
import { writeTextPdf } from './pdf-writer.mjs';

export const EXPORT_TYPES = {
  pdf: 'application/pdf',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
};

/** @returns {Array<{ text: string, heading: boolean }>} one per line, blank lines kept as spacing */
export function minutesParagraphs(markdown) {
  return markdown.replace(/\r\n?/g, '\n').trimEnd().split('\n').map((line) => {
    const heading = /^\s{0,3}#{1,6}\s+/.exec(line);
    let text = heading ? line.slice(heading[0].length).replace(/\s+#+\s*$/, '') : line;
    text = text.replace(/^(\s*)[-*+]\s+/, '$1• ').replace(/(\*\*|__)(.+?)\1/g, '$2').replace(/(^|[^\w*])[*_]([^*_\s][^*_]*?)[*_](?=[^\w*]|$)/g, '$1$2');
    return { text, heading: Boolean(heading) };
  });
}

// Characters of a line on a page between the margins: about half an em each in Helvetica.
const WIDTH = { body: 88, heading: 68 };

// Lines longer than a page is wide, broken at spaces (a word longer than a line is cut).
function wrapped({ text, heading }) {
  const limit = heading ? WIDTH.heading : WIDTH.body;
  const lines = [];
  let rest = text;
  while (rest.length > limit) {
    const space = rest.lastIndexOf(' ', limit);
    const cut = space > 0 ? space : limit;
    lines.push({ text: rest.slice(0, cut), heading });
    rest = rest.slice(cut).trimStart();
  }
  lines.push({ text: rest, heading });
  return lines;
}

/** The export of `markdown` as `format` ("pdf" or "docx"), or null for another format. */
export function minutesExport(markdown, format) {
  const paragraphs = minutesParagraphs(markdown);
  if (format === 'pdf') return { bytes: writeTextPdf(paragraphs.flatMap(wrapped)), mime: EXPORT_TYPES.pdf };
  if (format === 'docx') return { bytes: writeDocx(paragraphs), mime: EXPORT_TYPES.docx };
  return null;
}
