// Sends the lawyer's photo or the office logo: checked here, a credential from the service, the
// bytes straight to storage, then the service's confirmation.
import type { ImageAnnouncement, ImageCredential } from '../../../shared/api';
import { checkUploadAddress } from '../../../shared/upload';
import type { SettingsPort } from '../../stores/settings-port';

const IMAGE_MAX_BYTES = 5 * 1024 * 1024;
export const IMAGE_TYPES = ['image/png', 'image/jpeg'];

export interface ImageTexts {
  wrongType: string;
  tooLarge: string;
  transferFailed: string;
  done: string;
  fallback: string;
}

export const PHOTO_TEXTS: ImageTexts = {
  wrongType: 'A foto deve ser uma imagem JPG ou PNG.',
  tooLarge: 'A foto passa de 5 MB.',
  transferFailed: 'O envio da foto falhou. Tente novamente.',
  done: 'Foto atualizada.',
  fallback: 'Não foi possível enviar a foto.',
};

export const LOGO_TEXTS: ImageTexts = {
  wrongType: 'O logo deve ser uma imagem JPG ou PNG.',
  tooLarge: 'O logo passa de 5 MB.',
  transferFailed: 'O envio do logo falhou. Tente novamente.',
  done: 'Logo atualizado.',
  fallback: 'Não foi possível enviar o logo.',
};

export interface ImageRoute<T> {
  credential(image: ImageAnnouncement): Promise<ImageCredential>;
  confirm(): Promise<T>;
}

/** Resolves with the confirmation's answer; rejects with an Error whose message is the text to show. */
export async function sendImage<T>(port: SettingsPort, file: File, route: ImageRoute<T>, texts: ImageTexts): Promise<T> {
  if (!IMAGE_TYPES.includes(file.type)) throw new Error(texts.wrongType);
  if (file.size > IMAGE_MAX_BYTES) throw new Error(texts.tooLarge);
  const credential = await route.credential({ contentType: file.type, sizeBytes: file.size });
  checkUploadAddress(credential.uploadUrl);
  try {
    await port.putImage(credential.uploadUrl, file, { method: credential.method, headers: credential.headers });
  } catch {
    throw new Error(texts.transferFailed);
  }
  return route.confirm();
}
