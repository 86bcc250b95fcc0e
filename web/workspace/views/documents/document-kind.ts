// Which kind of file a document is, from its name and content type, for badges and previews.

export type DocumentKind = 'PDF' | 'IMG' | 'DOC' | 'TXT';

export const KIND_TITLES: Record<DocumentKind, string> = {
  PDF: 'Documento PDF',
  IMG: 'Imagem',
  DOC: 'Documento do Word',
  TXT: 'Texto',
};

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot === -1 ? name : name.slice(dot + 1)).toLowerCase();
}

export function documentKind(name: string, contentType?: string | null): DocumentKind {
  // Content types are case-insensitive by definition.
  const type = (contentType ?? '').toLowerCase();
  const extension = extensionOf(name);
  if (type === 'application/pdf' || extension === 'pdf') return 'PDF';
  if (type.startsWith('image/') || extension === 'png' || extension === 'jpg' || extension === 'jpeg') return 'IMG';
  if (extension === 'docx' || extension === 'doc') return 'DOC';
  return 'TXT';
}
