// The PDF page renderer of the field editor. The renderer and its worker are separate chunks,
// loaded on first use; evaluation of strings is off, and the worker comes from the packed assets.
import { PAGE_WIDTH_PX } from './field-geometry';

interface RenderedPage {
  pageNumber: number;
  dataUrl: string;
  width: number;
  height: number;
}

export interface PdfPages {
  numPages: number;
  renderPage(pageNumber: number): Promise<RenderedPage>;
}

const NOT_DRAWN = 'o navegador não desenhou a página do PDF';

type Renderer = typeof import('pdfjs-dist');
let renderer: Promise<Renderer> | null = null;

function loadRenderer(): Promise<Renderer> {
  renderer ??= Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?url')]).then(([pdfjs, worker]) => {
    pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
    return pdfjs;
  });
  // A failed load may succeed on the next opening.
  renderer.catch(() => {
    renderer = null;
  });
  return renderer;
}

export async function openPdfPages(bytes: Uint8Array): Promise<PdfPages> {
  const pdfjs = await loadRenderer();
  // The renderer takes ownership of what it is given and empties it: hand it a copy, so the
  // caller's bytes still hold the document for the next opening.
  const document = await pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false }).promise;
  return {
    numPages: document.numPages,
    async renderPage(pageNumber) {
      const page = await document.getPage(pageNumber);
      const natural = page.getViewport({ scale: 1 });
      const viewport = page.getViewport({ scale: PAGE_WIDTH_PX / natural.width });
      const canvas = globalThis.document.createElement('canvas');
      canvas.width = Math.round(viewport.width);
      canvas.height = Math.round(viewport.height);
      const context = canvas.getContext('2d');
      if (context === null) throw new Error(NOT_DRAWN);
      await page.render({ canvas, canvasContext: context, viewport }).promise;
      page.cleanup();
      return { pageNumber, dataUrl: canvas.toDataURL('image/png'), width: canvas.width, height: canvas.height };
    },
  };
}
