// The field a CNJ process number is typed into: monospace, no autocompletion or spelling marks,
// the number's mask as its placeholder after the caller's own words.
export function CnjInput({ value, onChange, disabled, label, lead }: {
  value: string;
  onChange(text: string): void;
  disabled: boolean;
  /** The accessible name. */
  label: string;
  /** The words before the mask in the placeholder. */
  lead: string;
}) {
  return (
    <input
      value={value}
      onChange={(event) => onChange(event.target.value)}
      disabled={disabled}
      placeholder={`${lead} — 0000000-00.0000.0.00.0000`}
      aria-label={label}
      autoComplete="off"
      spellCheck={false}
      className="h-9 min-w-[280px] flex-1 rounded-lg border border-line-strong bg-surface px-3 font-mono text-[13px] text-ink"
    />
  );
}
