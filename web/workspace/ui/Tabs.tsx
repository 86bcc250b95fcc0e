// A tab list; the parent owns which tab is active.
export interface TabItem {
  key: string;
  label: string;
  count?: number | null;
}

interface TabsProps {
  items: TabItem[];
  active: string;
  onChange(key: string): void;
  className?: string;
}

export function Tabs({ items, active, onChange, className = '' }: TabsProps) {
  return (
    <div role="tablist" className={`flex items-center gap-1 border-b border-line ${className}`}>
      {items.map((item) => {
        const selected = item.key === active;
        return (
          <button
            key={item.key}
            type="button"
            role="tab"
            aria-selected={selected}
            onClick={() => onChange(item.key)}
            className={`-mb-px inline-flex h-9 cursor-pointer items-center gap-1.5 border-b-2 px-3 text-[13px] font-medium transition-colors ${
              selected ? 'border-primary-500 text-ink' : 'border-transparent text-ink-muted hover:text-ink'
            }`}
          >
            {item.label}
            {typeof item.count === 'number' && (
              <span
                className={`rounded-full px-1.5 text-[11px] leading-4 ${selected ? 'bg-primary-100 text-primary-700' : 'bg-surface-sunken text-ink-muted'}`}
              >
                {item.count}
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
