// One entry of the palette's list: icon, label, optional detail and key hint.
import { Kbd } from '../../ui/Kbd';
import type { PaletteEntry } from './palette-entries';

interface PaletteRowProps {
  entry: PaletteEntry;
  index: number;
  selected: boolean;
  onHover(): void;
  onRun(): void;
}

export function PaletteRow({ entry, index, selected, onHover, onRun }: PaletteRowProps) {
  const Icon = entry.icon;
  return (
    <li
      role="option"
      aria-selected={selected}
      data-index={index}
      onMouseMove={onHover}
      onClick={onRun}
      className={`flex cursor-pointer items-center gap-3 rounded-lg px-3 py-2 ${selected ? 'bg-primary-50 text-ink' : 'text-ink-secondary'}`}
    >
      <Icon aria-hidden="true" size={16} className="shrink-0 text-ink-muted" />
      <div className="min-w-0 flex-1">
        <div className="truncate text-[13px] font-medium">{entry.label}</div>
        {entry.detail !== undefined && <div className="truncate text-xs text-ink-muted">{entry.detail}</div>}
      </div>
      {entry.kbd !== undefined && (
        <span className="flex shrink-0 items-center gap-0.5">
          {entry.kbd.split(' ').map((cap) => (
            <Kbd key={cap}>{cap}</Kbd>
          ))}
        </span>
      )}
    </li>
  );
}
