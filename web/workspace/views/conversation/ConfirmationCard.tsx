// The card on which the lawyer approves or refuses an action the assistant wants to take.
import { CalendarDays, CircleCheck, FileText, Mail, TriangleExclamationPoint } from 'lucide-react';
import { useState } from 'react';
import { useWorkspace } from '../../stores/context';
import type { Confirmation } from '../../stores/workspace-types';
import { Button } from '../../ui';
import { closedStatusText, confirmationDetails, confirmationForm, FORM_TEXTS, type ConfirmationForm } from './confirmation-texts';
import { IlvaraCaption } from './IlvaraCaption';

const FORM_MARKS: Record<ConfirmationForm, typeof Mail> = { file: FileText, event: CalendarDays, email: Mail };

function Answer({ threadId, form }: { threadId: string; form: ConfirmationForm }) {
  const respond = useWorkspace((state) => state.respondConfirmation);
  // One answer at a time: a second press would answer twice.
  const [answering, setAnswering] = useState(false);
  const answer = async (approved: boolean) => {
    setAnswering(true);
    try {
      await respond(threadId, approved);
    } finally {
      setAnswering(false);
    }
  };
  const texts = FORM_TEXTS[form];
  return (
    <>
      <div className="mt-3 flex gap-2">
        <Button variant="primary" size="sm" disabled={answering} onClick={() => void answer(true)}>
          {texts.approve}
        </Button>
        <Button size="sm" disabled={answering} aria-label={texts.refuseName} onClick={() => void answer(false)}>
          Recusar
        </Button>
      </div>
      <p className="mt-2 mb-0 text-[11px] text-ink-muted">Nada parte sem a sua aprovação.</p>
    </>
  );
}

function ClosedLine({ confirmation, form }: { confirmation: Confirmation; form: ConfirmationForm }) {
  const approved = confirmation.status === 'approved';
  const Mark = approved ? CircleCheck : TriangleExclamationPoint;
  return (
    <p className={`mt-3 mb-0 flex items-center gap-1.5 text-xs ${approved ? 'text-success' : 'text-warning'}`}>
      <Mark aria-hidden className="size-3.5 shrink-0" />
      {closedStatusText(form, confirmation.status)}
    </p>
  );
}

export function ConfirmationCard({ threadId }: { threadId: string }) {
  const confirmation = useWorkspace((state) => state.pendingConfirmations[threadId]);
  if (confirmation === undefined) return null;
  const form = confirmationForm(confirmation.tool);
  const Mark = FORM_MARKS[form];
  const pending = confirmation.status === 'pending';
  return (
    <section aria-label={FORM_TEXTS[form].title} className="rounded-xl border border-primary-200 bg-surface-tint p-4 shadow-card">
      <IlvaraCaption />
      <h3 className="m-0 flex items-center gap-2 text-sm font-semibold text-ink">
        <Mark aria-hidden className="size-4 text-primary-700" />
        {FORM_TEXTS[form].title}
      </h3>
      <dl className="mt-2 mb-0 grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs">
        {confirmationDetails(form, confirmation).map(([label, value]) => (
          <div key={label} className="contents">
            <dt className="text-ink-muted">{label}</dt>
            <dd className="m-0 whitespace-pre-wrap break-words text-ink">{value}</dd>
          </div>
        ))}
      </dl>
      {pending && confirmation.error !== undefined && confirmation.error !== '' && (
        <p role="alert" className="mt-3 mb-0 flex items-center gap-1.5 text-xs text-danger">
          <TriangleExclamationPoint aria-hidden className="size-3.5 shrink-0" />
          {confirmation.error}
        </p>
      )}
      {pending ? <Answer threadId={threadId} form={form} /> : <ClosedLine confirmation={confirmation} form={form} />}
    </section>
  );
}
