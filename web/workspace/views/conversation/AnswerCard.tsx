// One answer of the assistant: its text as safe Markdown, the files it produced, its sources
// and the notes on review and interruption.
import { TriangleExclamationPoint } from 'lucide-react';
import { useWorkspace } from '../../stores/context';
import type { Message } from '../../stores/workspace-types';
import { Spinner } from '../../ui';
import { SafeMarkdown } from '../../ui/markdown/SafeMarkdown';
import { StreamingMarkdown } from '../../ui/markdown/StreamingMarkdown';
import { CitationChips } from './CitationChips';
import { FileChips } from './FileChip';
import { IlvaraCaption } from './IlvaraCaption';

function Preparing({ threadId }: { threadId: string }) {
  const progress = useWorkspace((state) => state.toolProgress[threadId]);
  if (progress !== undefined && progress !== '') {
    return (
      <p role="status" aria-live="polite" className="m-0 flex items-center gap-2 text-sm text-ink-muted">
        <Spinner size={16} className="text-primary-600" />
        {progress}
      </p>
    );
  }
  return (
    <p className="m-0 flex items-center gap-2 text-sm text-ink-muted">
      Pesquisando e preparando a resposta…
      <span aria-hidden className="inline-flex gap-0.5">
        {['[animation-delay:0ms]', '[animation-delay:150ms]', '[animation-delay:300ms]'].map((delay) => (
          <span key={delay} className={`size-1 animate-bounce rounded-full bg-primary-500 ${delay}`} />
        ))}
      </span>
    </p>
  );
}

function Body({ threadId, message }: { threadId: string; message: Message }) {
  const text = message.text ?? '';
  const streaming = message.status === 'streaming';
  if (streaming && text === '') return <Preparing threadId={threadId} />;
  if (message.errorText !== undefined && message.errorText !== '') {
    return (
      <p className="m-0 flex items-start gap-2 text-sm text-danger">
        <TriangleExclamationPoint aria-hidden className="mt-0.5 size-4 shrink-0" />
        {message.errorText}
      </p>
    );
  }
  return (
    <div className="text-sm text-ink">
      {streaming ? <StreamingMarkdown text={text} /> : <SafeMarkdown text={text} />}
      {streaming && (
        <span aria-hidden data-cursor className="ml-0.5 inline-block h-4 w-[2px] animate-caret-blink bg-primary-500 align-middle" />
      )}
    </div>
  );
}

export function AnswerCard({ threadId, message }: { threadId: string; message: Message }) {
  return (
    // The shadow is an image drawn once (ui/painted-shadow.ts), laid around an empty box over the
    // card: repainting the card, word by word or as the column scrolls, then blurs nothing.
    <article className="relative rounded-xl border border-line bg-surface px-4 py-3 assistant-edge after:pointer-events-none after:absolute after:-inset-px after:rounded-[inherit] after:painted-shadow-card">
      <IlvaraCaption />
      <Body threadId={threadId} message={message} />
      <FileChips files={message.artifacts} className="mt-3" />
      <CitationChips citations={message.citations} />
      {message.requiresHumanReview === true && (
        <p className="mt-3 mb-0 flex items-center gap-1.5 rounded-md bg-warning-soft px-2 py-1 text-xs text-warning">
          <TriangleExclamationPoint aria-hidden className="size-3.5 shrink-0" />
          Revisão humana recomendada — a evidência desta resposta é limitada.
        </p>
      )}
      {message.status === 'cancelled' && <p className="mt-2 mb-0 text-xs text-ink-muted">Resposta interrompida.</p>}
    </article>
  );
}
