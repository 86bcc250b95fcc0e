// Where the lawyer writes a question: its text, the files attached to it and what the answer
// may draw on. Attachments, the context mode and the submit guard live in the store.
import { ArrowUp } from 'lucide-react';
import { useEffect, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { useWorkspace } from '../../stores/context';
import { usePaintedShadow } from '../../ui/use-painted-shadow';
import { fitWithinRoom, leftOutNotice, roomLeft } from './attachment-limits';
import { AttachmentChips } from './AttachmentChips';
import { useAutoGrow } from './auto-grow';
import { ComposerFooter, type ComposerVariant } from './ComposerFooter';
import { ContextModeToggle } from './ContextModeToggle';
import { FilePickers } from './FilePickers';

export type SubmitOutcome = boolean | Promise<boolean> | void;

export interface ComposerProps {
  variant?: ComposerVariant;
  placeholder?: string;
  /** Gets the trimmed text; answering false (the question was not sent) keeps the text. */
  onSubmit(text: string): SubmitOutcome;
  disabled?: boolean;
  focusKey?: number;
}

const DEFAULT_PLACEHOLDER = 'Pergunte sobre um processo, documento ou questão jurídica…';
const DROP_PLACEHOLDER = 'Solte o documento aqui';
const FORMS = {
  primary: { rows: 2, maxHeight: 208 },
  followup: { rows: 1, maxHeight: 132 },
} as const;

/** Enter while an input method or dead key is composing a character belongs to the composition. */
function isComposing(event: KeyboardEvent<HTMLTextAreaElement>): boolean {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

export function Composer({ variant = 'primary', placeholder = DEFAULT_PLACEHOLDER, onSubmit, disabled = false, focusKey = 0 }: ComposerProps) {
  const attachments = useWorkspace((state) => state.attachments);
  const draft = useWorkspace((state) => state.composerDraft);
  const blocker = useWorkspace((state) => state.submitBlocker());
  const attachFiles = useWorkspace((state) => state.attachFiles);
  const setComposerDraft = useWorkspace((state) => state.setComposerDraft);

  const [text, setText] = useState('');
  const [focused, setFocused] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  // Corners of rounded-2xl.
  usePaintedShadow(frame, 'shadow-composer', 16);
  const form = FORMS[variant];
  useAutoGrow(field, text, form.maxHeight);

  useEffect(() => {
    if (focusKey > 0) field.current?.focus();
  }, [focusKey]);

  // A prepared question fills only a blank field, and is used once either way.
  useEffect(() => {
    if (draft === null) return;
    setText((current) => (current.trim() === '' ? draft : current));
    setComposerDraft(null);
    field.current?.focus();
  }, [draft, setComposerDraft]);

  const trimmed = text.trim();
  const canSend = trimmed !== '' && !disabled && blocker === null && !sending;

  const submit = async () => {
    if (!canSend) return;
    const sent = text;
    setNotice(null);
    field.current?.focus();
    let outcome: Awaited<SubmitOutcome>;
    try {
      const result = onSubmit(trimmed);
      if (result instanceof Promise) {
        setSending(true);
        try {
          outcome = await result;
        } finally {
          setSending(false);
        }
      } else {
        outcome = result;
      }
    } catch (error) {
      console.error('question submit failed', error);
      return;
    }
    if (outcome === false) return;
    // What the lawyer typed while the question was on its way stays.
    setText((current) => (current === sent ? '' : current));
  };

  const addFiles = (files: File[]) => {
    setNotice(null);
    const { accepted, skipped } = fitWithinRoom(files, roomLeft(attachments));
    if (accepted.length > 0) attachFiles(accepted);
    if (skipped > 0) setNotice(leftOutNotice(skipped));
  };

  const keyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || isComposing(event)) return;
    event.preventDefault();
    void submit();
  };

  const dragOver = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    setDragging(true);
  };
  const dragLeave = (event: DragEvent<HTMLDivElement>) => {
    // Moving between the composer's own parts is not leaving it.
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setDragging(false);
  };
  const drop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    setDragging(false);
    addFiles(Array.from(event.dataTransfer.files));
  };

  const lit = focused || dragging;
  return (
    <div>
      {/* The shadow is an image laid around an empty box behind the composer's content
          (ui/use-painted-shadow.ts): a blurred shadow was blurred again with each repaint inside
          it, a keystroke or the send button. */}
      {/* The halo turns behind the glass; the isolated box keeps it above the view's background. */}
      <div className="relative isolate">
        <div aria-hidden="true" data-focused={lit || undefined} className="composer-halo" />
        <div
          ref={frame}
          data-dragging={dragging || undefined}
          onDragOver={dragOver}
          onDragEnter={dragOver}
          onDragLeave={dragLeave}
          onDrop={drop}
          className={`relative rounded-2xl border glass-composer px-3 pt-2.5 pb-2 transition-colors after:pointer-events-none after:absolute after:-inset-px after:-z-10 after:rounded-[inherit] after:painted-shadow-composer ${
            lit ? 'border-primary-300' : 'border-line'
          } ${dragging ? 'bg-primary-50' : ''}`}
        >
          <textarea
            ref={field}
            aria-label="Pergunta jurídica"
            rows={form.rows}
            value={text}
            placeholder={dragging ? DROP_PLACEHOLDER : placeholder}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={keyDown}
            onFocus={() => setFocused(true)}
            onBlur={() => setFocused(false)}
            className="block w-full resize-none border-0 bg-transparent px-1 py-1 text-sm text-ink outline-none placeholder:text-ink-faint"
          />
          <div className="mt-1.5 flex flex-wrap items-center gap-1.5">
            <FilePickers room={roomLeft(attachments)} onFiles={addFiles} />
            <AttachmentChips attachments={attachments} />
            <div className="ml-auto flex items-center gap-2">
              <ContextModeToggle />
              <button
                type="button"
                aria-label="Enviar pergunta"
                title={blocker ?? undefined}
                disabled={!canSend}
                onClick={() => void submit()}
                className="inline-flex size-8 items-center justify-center rounded-full bg-primary-500 text-primary-ink hover:bg-primary-400 disabled:bg-line disabled:text-ink-faint"
              >
                <ArrowUp aria-hidden className="size-4" />
              </button>
            </div>
          </div>
        </div>
      </div>
      <ComposerFooter variant={variant} blocker={blocker} notice={notice} disabled={disabled} />
    </div>
  );
}
