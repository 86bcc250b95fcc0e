// The form that corrects one deadline's number of days or discards it. The field is a text field
// checked on its raw text: a number field would report "" for "15 dias", and saving that would
// discard the deadline with no way back.
import { useId, useState } from 'react';
import type { Deadline } from '../../../shared/api';
import { Button } from '../../ui/Button';
import { correctionValue } from './deadline-texts';

interface DeadlineCorrectionProps {
  deadline: Deadline;
  saving: boolean;
  onSave(days: number | null): void;
  onCancel(): void;
}

export function DeadlineCorrection({ deadline, saving, onSave, onCancel }: DeadlineCorrectionProps) {
  const [text, setText] = useState(deadline.days === null ? '' : String(deadline.days));
  const fieldId = useId();
  const value = correctionValue(text);
  return (
    <form
      className="mt-2 flex flex-wrap items-end gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        if (value.valid && !saving) onSave(value.days);
      }}
    >
      <label htmlFor={fieldId} className="grid gap-1 text-xs font-medium text-ink-secondary">
        Dias do prazo
        <input
          id={fieldId}
          type="text"
          inputMode="numeric"
          value={text}
          onChange={(event) => setText(event.target.value)}
          aria-invalid={!value.valid}
          className="h-9 w-28 rounded-lg border border-line-strong bg-surface px-3 text-[13px] text-ink"
        />
      </label>
      <Button type="submit" variant="primary" disabled={!value.valid || saving}>
        Salvar correção
      </Button>
      <Button disabled={saving} onClick={() => onSave(null)}>
        Não é um prazo (descartar)
      </Button>
      <Button variant="ghost" disabled={saving} onClick={onCancel}>
        Cancelar
      </Button>
    </form>
  );
}
