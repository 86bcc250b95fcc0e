// The title of the meeting about to be recorded, on the dark sidebar or on the page.
const TONES = {
  sidebar:
    'h-8 rounded-lg border border-sidebar-line bg-black/20 px-2.5 text-xs text-sidebar-ink placeholder:text-sidebar-faint focus:outline-none focus:ring-1 focus:ring-primary-400',
  page: 'h-9 rounded-lg border border-line-strong bg-surface px-3 text-[13px] text-ink placeholder:text-ink-faint focus:outline-2 focus:outline-primary-400',
};

export function MeetingTitleField({ title, onChange, placeholder, tone }: {
  title: string;
  onChange(title: string): void;
  placeholder: string;
  tone: keyof typeof TONES;
}) {
  return (
    <input aria-label="Título da reunião" placeholder={placeholder} value={title} onChange={(event) => onChange(event.target.value)} className={TONES[tone]} />
  );
}
