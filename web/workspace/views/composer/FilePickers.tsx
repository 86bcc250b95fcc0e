// The two pickers of the composer, each offering only the file types the uploads accept.
import { FileText, ImagePlus, type LucideIcon } from 'lucide-react';
import { useRef, type ChangeEvent } from 'react';
import { UPLOAD_POLICY } from '../../../shared/upload';
import { MAX_ATTACHMENTS, MAX_IMAGES } from '../../stores/attachment-rules';
import type { Room } from './attachment-limits';

const DOCUMENT_TYPES = UPLOAD_POLICY.allowed.map((type) => type.extension).join(',');
const IMAGE_TYPES = UPLOAD_POLICY.allowed
  .filter((type) => type.contentType.startsWith('image/'))
  .map((type) => type.extension)
  .join(',');

const FILES_FULL = `Máximo de ${MAX_ATTACHMENTS} arquivos por pergunta`;
const IMAGES_FULL = `Máximo de ${MAX_IMAGES} imagens por pergunta`;

interface PickerProps {
  label: string;
  accept: string;
  icon: LucideIcon;
  blockedBy: string | null;
  onFiles(files: File[]): void;
}

function Picker({ label, accept, icon: Icon, blockedBy, onFiles }: PickerProps) {
  const input = useRef<HTMLInputElement>(null);
  const chosen = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    // Emptied so that choosing the same file again is still a change.
    event.target.value = '';
    if (files.length > 0) onFiles(files);
  };
  return (
    <>
      <button
        type="button"
        aria-label={label}
        title={blockedBy ?? label}
        disabled={blockedBy !== null}
        onClick={() => input.current?.click()}
        className="inline-flex size-8 items-center justify-center rounded-md text-ink-muted hover:bg-surface-sunken hover:text-ink disabled:opacity-40 disabled:hover:bg-transparent"
      >
        <Icon aria-hidden className="size-4" />
      </button>
      <input
        ref={input}
        type="file"
        multiple
        hidden
        accept={accept}
        aria-label={label}
        disabled={blockedBy !== null}
        onChange={chosen}
      />
    </>
  );
}

export function FilePickers({ room, onFiles }: { room: Room; onFiles(files: File[]): void }) {
  const filesFull = room.files <= 0 ? FILES_FULL : null;
  return (
    <>
      <Picker label="Anexar documento" accept={DOCUMENT_TYPES} icon={FileText} blockedBy={filesFull} onFiles={onFiles} />
      <Picker
        label="Anexar imagem"
        accept={IMAGE_TYPES}
        icon={ImagePlus}
        blockedBy={room.images <= 0 ? IMAGES_FULL : filesFull}
        onFiles={onFiles}
      />
    </>
  );
}
