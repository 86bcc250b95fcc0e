// A tiny PDF writer for test documents: blank pages of any size and rotation, each with a grey
// band and a box whose width grows with the page number, so two pages never draw the same.

const encoder = new TextEncoder();

/**
 * @param {Array<{ width?: number, height?: number, rotate?: number }>} pages  sizes in points (A4 when left out)
 * @returns {Buffer}
 */
export function writePdf(pages) {
  if (pages.length === 0) throw new Error('a PDF needs at least one page');
  // Objects 1 (catalog) and 2 (page tree), then a page and its content stream per page.
  const objects = [];
  const kids = pages.map((_, index) => `${3 + index * 2} 0 R`).join(' ');
  objects.push('<< /Type /Catalog /Pages 2 0 R >>');
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>`);
  pages.forEach((page, index) => {
    const width = page.width ?? 595;
    const height = page.height ?? 842;
    const rotate = page.rotate ? ` /Rotate ${page.rotate}` : '';
    const content = `0.85 0.85 0.85 rg 0 ${height - 60} ${width} 40 re f 0.2 0.3 0.6 rg 36 36 ${20 + (index + 1) * 8} 24 re f`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}]${rotate} /Contents ${4 + index * 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  });
  let text = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, index) => {
    offsets.push(encoder.encode(text).length);
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = encoder.encode(text).length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) text += `${String(offset).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, 'latin1');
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
