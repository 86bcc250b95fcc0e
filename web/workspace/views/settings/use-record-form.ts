// The text fields of a record editor. The record's load may answer after the lawyer began typing:
// it fills only the fields nobody typed into, and the typed ones are remembered for a save that
// must send only what was edited.
import { useRef, useState } from 'react';

export function useRecordForm<F extends { [K in keyof F]: string }>(initial: () => F, onEdit: () => void) {
  const [form, setForm] = useState<F>(initial);
  const edited = useRef(new Set<keyof F>());

  const edit = (key: keyof F, value: string) => {
    edited.current.add(key);
    setForm((current) => ({ ...current, [key]: value }));
    onEdit();
  };

  /** The loaded record's values, except in the fields typed into meanwhile. */
  const fill = (loaded: F) =>
    setForm((current) => {
      const next = { ...loaded };
      for (const key of edited.current) next[key] = current[key];
      return next;
    });

  /** The record as the service now holds it, after a save that sent what was typed. */
  const replace = (saved: F) => setForm(saved);

  return { form, edited: edited.current as ReadonlySet<keyof F>, edit, fill, replace };
}
