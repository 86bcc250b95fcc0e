// A file named in a question or an answer; pressing it opens the stored document.
import { FileText, Image } from 'lucide-react';
import { useState } from 'react';
import { useWorkspace } from '../../stores/context';
import type { MessageFileRef } from '../../stores/workspace-types';

const LOOK = 'inline-flex max-w-[240px] items-center gap-1.5 rounded-md border border-line bg-surface px-2 py-1 text-xs text-ink-secondary';

export function FileChip({ file }: { file: MessageFileRef }) {
  const open = useWorkspace((state) => state.openAttachment);
  const [opening, setOpening] = useState(false);
  const Mark = file.kind === 'image' ? Image : FileText;
  const content = (
    <>
      <Mark aria-hidden className="size-3.5 shrink-0 text-ink-muted" />
      <span className="truncate">{file.name}</span>
    </>
  );
  if (file.documentId === '') return <span className={LOOK}>{content}</span>;
  const press = async () => {
    setOpening(true);
    try {
      await open(file.documentId);
    } finally {
      setOpening(false);
    }
  };
  return (
    <button
      type="button"
      title={`Abrir ${file.name}`}
      aria-label={`Abrir anexo ${file.name}`}
      disabled={opening}
      onClick={() => void press()}
      className={`${LOOK} hover:border-line-strong hover:text-ink disabled:opacity-60`}
    >
      {content}
    </button>
  );
}

export function FileChips({ files, className = '' }: { files: MessageFileRef[] | undefined; className?: string }) {
  if (files === undefined || files.length === 0) return null;
  return (
    <div className={`flex flex-wrap gap-1.5 ${className}`}>
      {files.map((file) => (
        <FileChip key={file.documentId || file.name} file={file} />
      ))}
    </div>
  );
}
