// The caption that opens everything the assistant says.
import { Sparkles } from 'lucide-react';
import { memo } from 'react';

// Memoized: an answer's card draws again for every streamed token, its caption never changes.
export const IlvaraCaption = memo(function IlvaraCaption() {
  return (
    <div className="mb-1.5 flex items-center gap-1.5 text-[11px] font-semibold tracking-wide text-primary-700">
      <Sparkles aria-hidden className="size-3.5" />
      Ilvara
    </div>
  );
});
