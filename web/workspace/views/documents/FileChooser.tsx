// The one hidden file chooser of the view; every "send" control opens it.
import type { Ref } from 'react';
import { UPLOAD_POLICY } from '../../../shared/upload';

const ACCEPTED = UPLOAD_POLICY.allowed.map((type) => type.extension).join(',');

export function FileChooser({ ref, onFiles }: { ref: Ref<HTMLInputElement>; onFiles: (files: File[]) => void }) {
  return (
    <input
      ref={ref}
      type="file"
      multiple
      accept={ACCEPTED}
      aria-label="Selecionar arquivos para enviar"
      tabIndex={-1}
      className="sr-only"
      onChange={(event) => {
        const input = event.currentTarget;
        const files = Array.from(input.files ?? []);
        // Emptied, so choosing the same file again still reports a change.
        input.value = '';
        if (files.length > 0) onFiles(files);
      }}
    />
  );
}
