// A toolbar button with its popover of choices; one choice is current and carries a check mark.
import { Check } from 'lucide-react';
import { useId, useRef, type ReactNode } from 'react';
import type { Option } from './table-options';
import { useDismiss } from './use-dismiss';

interface OptionMenuProps<T extends string> {
  button: ReactNode;
  /** Marks the button while a choice other than the default is in force. */
  active?: boolean;
  heading?: string;
  options: ReadonlyArray<Option<T>>;
  value: T;
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  onChoose: (value: T) => void;
}

export function OptionMenu<T extends string>(props: OptionMenuProps<T>) {
  const { button, active = false, heading, options, value, open, onToggle, onClose, onChoose } = props;
  const container = useRef<HTMLDivElement>(null);
  const buttonId = useId();
  const headingId = useId();
  useDismiss(open, container, onClose);
  return (
    <div ref={container} className="relative">
      <button
        id={buttonId}
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        data-active={active}
        onClick={onToggle}
        className={`inline-flex h-8 items-center gap-1.5 whitespace-nowrap rounded-lg border px-2.5 text-[13px] transition-colors focus-visible:outline-2 focus-visible:outline-primary-400 ${
          active || open
            ? 'border-primary-300 bg-primary-50 text-ink'
            : 'border-line bg-surface text-ink-secondary hover:border-line-strong hover:text-ink'
        }`}
      >
        {button}
      </button>
      {open && (
        <div
          role="menu"
          aria-labelledby={heading ? headingId : buttonId}
          className="absolute right-0 top-full z-30 mt-1.5 w-56 rounded-xl border border-line bg-surface p-1 text-ink shadow-card"
        >
          {heading && (
            <div id={headingId} className="px-2.5 pb-1 pt-1.5 text-[10px] font-semibold uppercase tracking-[0.12em] text-ink-faint">
              {heading}
            </div>
          )}
          {options.map((option) => {
            const checked = option.value === value;
            return (
              <button
                key={option.value}
                type="button"
                role="menuitemradio"
                aria-checked={checked}
                onClick={() => {
                  onChoose(option.value);
                  onClose();
                }}
                className="flex w-full items-center gap-2 rounded-lg px-2.5 py-1.5 text-left text-[13px] hover:bg-surface-sunken focus-visible:bg-surface-sunken focus-visible:outline-none"
              >
                <Check aria-hidden className={`size-3.5 text-primary-600 ${checked ? '' : 'invisible'}`} />
                {option.label}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
