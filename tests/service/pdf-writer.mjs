// A tiny PDF writer for test documents: blank pages of any size and rotation, each with a grey
// band and a box whose width grows with the page number, so two pages never draw the same; or
// pages of text lines in the standard Helvetica faces (WinAnsi encoding), as the service's exports.

// The few characters beyond Latin-1 that WinAnsi holds and minutes use; the rest of Latin-1 is
// the same code. Anything else becomes "?".
const WIN_ANSI = new Map([['€', 0x80], ['…', 0x85], ['‘', 0x91], ['’', 0x92], ['“', 0x93], ['”', 0x94], ['•', 0x95], ['–', 0x96], ['—', 0x97]]);

// A PDF string of `text`, as single bytes (each char of the result is one byte, 0-255).
function pdfString(text) {
  let bytes = '';
  for (const char of text) {
    const code = WIN_ANSI.get(char) ?? (char.codePointAt(0) <= 0xff ? char.codePointAt(0) : 0x3f);
    const byte = String.fromCharCode(code);
    bytes += byte === '(' || byte === ')' || byte === '\\' ? `\\${byte}` : byte;
  }
  return `(${bytes})`;
}

const LINE_HEIGHT = 16;
const MARGIN = 56;

// The content stream of one page of lines: headings in bold at 14 pt, the rest at 11 pt.
function textContent(lines, height) {
  const shown = lines.map(({ text, heading }) => `/${heading ? 'F2 14' : 'F1 11'} Tf ${pdfString(text)} Tj T*`);
  return `BT ${LINE_HEIGHT} TL ${MARGIN} ${height - MARGIN} Td ${shown.join(' ')} ET`;
}

/**
 * @param {Array<{ width?: number, height?: number, rotate?: number, lines?: Array<{ text: string, heading?: boolean }> }>} pages
 *   sizes in points (A4 when left out); a page with `lines` shows them instead of the band and the box
 * @returns {Buffer}
 */
export function writePdf(pages) {
  if (pages.length === 0) throw new Error('a PDF needs at least one page');
  // Objects 1 (catalog) and 2 (page tree), a page and its content stream per page, then the two fonts.
  const objects = [];
  const kids = pages.map((_, index) => `${3 + index * 2} 0 R`).join(' ');
  const font = 3 + pages.length * 2;
  objects.push('<< /Type /Catalog /Pages 2 0 R >>');
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>`);
  pages.forEach((page, index) => {
    const width = page.width ?? 595;
    const height = page.height ?? 842;
    const rotate = page.rotate ? ` /Rotate ${page.rotate}` : '';
    const content = page.lines
      ? textContent(page.lines, height)
      : `0.85 0.85 0.85 rg 0 ${height - 60} ${width} 40 re f 0.2 0.3 0.6 rg 36 36 ${20 + (index + 1) * 8} 24 re f`;
    const resources = `/Resources << /Font << /F1 ${font} 0 R /F2 ${font + 1} 0 R >> >>`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}]${rotate} ${resources} /Contents ${4 + index * 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  });
  for (const face of ['Helvetica', 'Helvetica-Bold']) {
    objects.push(`<< /Type /Font /Subtype /Type1 /BaseFont /${face} /Encoding /WinAnsiEncoding >>`);
  }
  // One char per byte throughout, so offsets are string lengths.
  let text = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, index) => {
    offsets.push(text.length);
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, 'latin1');
}

// Lines a page of A4 holds between its margins.
const LINES_PER_PAGE = Math.floor((842 - 2 * MARGIN) / LINE_HEIGHT);

/**
 * A document of text lines on as many A4 pages as they fill; lines are not wrapped here.
 * @param {Array<{ text: string, heading?: boolean }>} lines
 */
export function writeTextPdf(lines) {
  const pages = [];
  for (let start = 0; start < Math.max(lines.length, 1); start += LINES_PER_PAGE) pages.push({ lines: lines.slice(start, start + LINES_PER_PAGE) });
  return writePdf(pages);
}

const pagesOf = (count, page = {}) => Array.from({ length: count }, () => ({ ...page }));

// The named documents the tests ask for; "corrupt" starts like a PDF and is not one.
export const PDF_FIXTURES = {
  'one-page': () => writePdf(pagesOf(1)),
  'twenty-four-pages': () => writePdf(pagesOf(24)),
  'thirty-pages': () => writePdf(pagesOf(30)),
  rotated: () => writePdf([{}, { rotate: 90 }]),
  tall: () => writePdf([{ width: 300, height: 3000 }]),
  corrupt: () => Buffer.from('%PDF-1.4\nnot really a document\n', 'latin1'),
};

/** @param {string} name */
export function pdfFixture(name) {
  const make = PDF_FIXTURES[name];
  if (!make) throw new Error(`no PDF fixture named ${name}`);
  return make();
}
