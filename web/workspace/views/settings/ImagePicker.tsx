// The row of a picture the service keeps (the lawyer's photo, the office logo): the one shown
// now and a hidden file chooser that sends a new one.
import { useRef, useState, type ReactNode } from 'react';
import { useSettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { errorMessage } from './Panel';
import { sendImage, type ImageRoute, type ImageTexts } from './send-image';

export function ImagePicker<T>({ caption, noun, preview, hasImage, route, texts, onBegin, onSent, onFailed }: {
  caption: string;
  /** Ends the button's texts: "Enviar foto", "Trocar foto". */
  noun: string;
  preview: ReactNode;
  hasImage: boolean;
  route: ImageRoute<T>;
  texts: ImageTexts;
  onBegin(): void;
  onSent(answer: T): void;
  onFailed(text: string): void;
}) {
  const port = useSettingsPort();
  const [sending, setSending] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);

  const choose = async (file: File | undefined) => {
    if (file === undefined) return;
    setSending(true);
    onBegin();
    try {
      onSent(await sendImage(port, file, route, texts));
    } catch (failure) {
      onFailed(errorMessage(failure, texts.fallback));
    } finally {
      setSending(false);
      // The same file chosen again must still fire a change.
      if (chooser.current) chooser.current.value = '';
    }
  };

  return (
    <div className="flex items-center gap-3">
      <span className="text-xs font-medium text-ink-secondary">{caption}</span>
      {preview}
      <Button size="sm" onClick={() => chooser.current?.click()} disabled={sending}>
        {sending ? 'Enviando…' : hasImage ? `Trocar ${noun}` : `Enviar ${noun}`}
      </Button>
      <input
        ref={chooser}
        type="file"
        className="sr-only"
        tabIndex={-1}
        accept="image/png,image/jpeg"
        aria-label={`Enviar ${noun}`}
        onChange={(event) => void choose(event.target.files?.[0])}
      />
    </div>
  );
}
