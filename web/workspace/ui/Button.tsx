// The page's one button: colours by variant, height by size; native attributes pass through.
import type { ButtonHTMLAttributes } from 'react';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'dark';
export type ButtonSize = 'sm' | 'md';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

// A 1px edge below the raised variants, not a blurred shadow: without a GPU the engine blurs a
// shadow again whenever anything near the button is painted, and a live transcript scrolling
// beside the meeting's buttons paid that several milliseconds per line.
const LIFT = 'shadow-[0_1px_0_rgb(0_0_0/0.08)]';

const VARIANTS: Record<ButtonVariant, string> = {
  primary: `bg-primary-500 text-primary-ink ${LIFT} hover:bg-primary-400 active:bg-primary-600`,
  secondary: `border border-line-strong bg-surface text-ink ${LIFT} hover:bg-surface-sunken hover:border-ink-faint`,
  ghost: 'text-ink-secondary hover:bg-ink/5 hover:text-ink',
  dark: 'border border-sidebar-line bg-sidebar-raise text-sidebar-ink hover:bg-sidebar-hover',
};

const SIZES: Record<ButtonSize, string> = {
  sm: 'h-7 gap-1.5 px-2.5 text-xs',
  md: 'h-9 gap-2 px-3.5 text-[13px]',
};

export function Button({ variant = 'secondary', size = 'md', className = '', type = 'button', ...rest }: ButtonProps) {
  return (
    <button
      type={type}
      className={`inline-flex shrink-0 cursor-pointer select-none items-center justify-center whitespace-nowrap rounded-lg font-medium transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary-400 disabled:cursor-not-allowed disabled:opacity-50 ${VARIANTS[variant]} ${SIZES[size]} ${className}`}
      {...rest}
    />
  );
}
