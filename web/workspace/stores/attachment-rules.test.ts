import { describe, expect, it } from 'vitest';
import { UploadRefusedError } from '../../shared/upload';
import { applyPatch, isImageFile, readingFailedText, submitGuard, uploadErrorText } from './attachment-rules';
import type { Attachment, AttachmentStatus } from './workspace-types';

const attachment = (name: string, kind: Attachment['kind'], status: AttachmentStatus, extra: Partial<Attachment> = {}): Attachment => ({
  id: `att-${name}`, name, sizeBytes: 1, kind, status, progress: 0, ...extra,
});

describe('submit guard', () => {
  it.each<[string, Attachment[], string | null]>([
    ['nothing attached', [], null],
    ['an upload running', [attachment('a.pdf', 'document', 'indexed'), attachment('b.pdf', 'document', 'uploading')], 'Aguarde o envio do arquivo terminar para enviar a pergunta.'],
    ['a failed document', [attachment('a.pdf', 'document', 'failed', { error: 'tipo recusado', documentId: 'd' })], 'Remova «a.pdf» para enviar — tipo recusado.'],
    ['a failed image never registered', [attachment('f.png', 'image', 'failed')], 'Remova «f.png» para enviar — o arquivo não pôde ser lido.'],
    ['a failed image the service holds', [attachment('f.png', 'image', 'failed', { documentId: 'd' })], null],
    ['a document still being read', [attachment('a.pdf', 'document', 'registered')], 'Aguarde a leitura de «a.pdf» terminar para enviar a pergunta.'],
    ['a registered image', [attachment('f.png', 'image', 'registered')], null],
  ])('%s', (_case, attachments, message) => expect(submitGuard(attachments)).toBe(message));
});

describe('status moves', () => {
  it.each<[AttachmentStatus, AttachmentStatus, AttachmentStatus]>([
    ['uploading', 'registered', 'registered'],
    ['registered', 'indexed', 'indexed'],
    ['registered', 'registered', 'registered'],
    ['indexed', 'registered', 'indexed'],
    ['indexed', 'failed', 'indexed'],
    ['failed', 'registered', 'failed'],
    ['uploading', 'failed', 'failed'],
  ])('%s then %s stays %s', (from, to, result) => {
    expect(applyPatch(attachment('a.pdf', 'document', from), { status: to }).status).toBe(result);
  });
});

describe('texts', () => {
  it.each<[unknown, string]>([
    [new UploadRefusedError('Envio cancelado.'), 'Envio cancelado.'],
    [{ code: 'unsupported_file' }, 'O arquivo não é aceito (tipo ou tamanho).'],
    [{ code: 'object_not_found' }, 'O envio não completou. Tente novamente.'],
    [{ code: 'not_found_in_scope' }, 'Este caso não está disponível para você.'],
    [new Error('x'), 'Não foi possível enviar o arquivo agora.'],
  ])('upload failure %#', (error, text) => expect(uploadErrorText(error)).toBe(text));

  it.each<[string | null, string]>([
    ['no_text_found', 'não foi possível extrair texto do arquivo'],
    ['whatever', 'a leitura falhou'],
    [null, 'a leitura falhou'],
  ])('reading failure %s', (code, reason) =>
    expect(readingFailedText('a.pdf', code)).toBe(`A leitura de «a.pdf» falhou — ${reason}. Reenvie pela tela de Documentos.`));

  it.each<[string, string, boolean]>([
    ['FOTO.JPG', '', true],
    ['scan', 'image/webp', true],
    ['a.pdf', 'application/pdf', false],
  ])('image test %s', (name, type, image) => expect(isImageFile({ name, type })).toBe(image));
});
