// Where a conversation starts: the primary composer, focused again whenever the store bumps its key.
import { CircleAlert } from 'lucide-react';
import { useWorkspace } from '../../stores/context';
import { Composer } from '../composer/Composer';

export function HomeView() {
  const submitPrompt = useWorkspace((state) => state.submitPrompt);
  const composerKey = useWorkspace((state) => state.composerKey);
  const submitError = useWorkspace((state) => state.submitError);
  return (
    <div className="relative h-full overflow-y-auto bg-surface-tint">
      <div aria-hidden="true" className="pointer-events-none absolute inset-0 overflow-hidden">
        <div className="ambient-field -top-40 left-[calc(50%-320px)]" />
        <div className="absolute -right-24 -bottom-40 size-[420px] rounded-full bg-[radial-gradient(closest-side,rgb(186_230_253/0.3),transparent)]" />
      </div>
      <div className="relative mx-auto flex min-h-full w-full max-w-[720px] flex-col justify-center gap-4 px-6 py-10">
        {submitError !== null && (
          <div
            role="alert"
            className="flex items-start gap-2 rounded-lg border border-danger-line bg-danger-soft px-3 py-2.5 text-[13px] text-danger"
          >
            <CircleAlert aria-hidden="true" size={16} className="mt-0.5 shrink-0" />
            <span>{submitError}</span>
          </div>
        )}
        {/* The store's answer goes back, so a question that was not sent stays in the field. */}
        <Composer variant="primary" focusKey={composerKey} onSubmit={(text: string) => submitPrompt(text)} />
      </div>
    </div>
  );
}
