// Which of the newly chosen files fit into the question, by the limits and image test the
// uploads themselves use.
import { isImageFile, MAX_ATTACHMENTS, MAX_IMAGES } from '../../stores/attachment-rules';
import type { Attachment } from '../../stores/workspace-types';

export interface Room {
  files: number;
  images: number;
}

/** What is left for the question; failed attachments still take their place. */
export function roomLeft(attachments: readonly Attachment[]): Room {
  const images = attachments.filter((attachment) => attachment.kind === 'image').length;
  return { files: MAX_ATTACHMENTS - attachments.length, images: MAX_IMAGES - images };
}

/** Takes the chosen files in order while they fit; the rest are counted as left out. */
export function fitWithinRoom<T extends { name: string; type: string }>(chosen: readonly T[], room: Room): { accepted: T[]; skipped: number } {
  const accepted: T[] = [];
  let imagesLeft = room.images;
  for (const file of chosen) {
    if (accepted.length >= room.files) continue;
    if (isImageFile(file)) {
      if (imagesLeft <= 0) continue;
      imagesLeft -= 1;
    }
    accepted.push(file);
  }
  return { accepted, skipped: chosen.length - accepted.length };
}

export function leftOutNotice(skipped: number): string {
  return `Limite da pergunta: ${MAX_ATTACHMENTS} arquivos, até ${MAX_IMAGES} imagens — ${skipped} ficaram de fora.`;
}
