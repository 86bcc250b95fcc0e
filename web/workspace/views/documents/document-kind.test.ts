import { describe, expect, it } from 'vitest';
import { documentKind } from './document-kind';

describe('documentKind', () => {
  it.each([
    ['peticao.pdf', 'application/pdf', 'PDF'],
    ['PETICAO.PDF', null, 'PDF'],
    ['sem-extensao', 'application/pdf', 'PDF'],
    ['scan.bin', 'APPLICATION/PDF', 'PDF'],
    ['foto.png', '', 'IMG'],
    ['foto.JPG', null, 'IMG'],
    ['foto.jpeg', undefined, 'IMG'],
    ['captura', 'image/webp', 'IMG'],
    ['minuta.docx', 'application/octet-stream', 'DOC'],
    ['minuta.doc', null, 'DOC'],
    ['notas.txt', 'text/plain', 'TXT'],
    ['arquivo.tar.pdf.zip', null, 'TXT'],
    ['pdf', null, 'PDF'],
    ['docx', null, 'DOC'],
    ['planilha.xlsx', null, 'TXT'],
  ] as const)('%s (%s) → %s', (name, type, kind) => {
    expect(documentKind(name, type)).toBe(kind);
  });
});
