// A small turning ring for work in progress; decorative unless labelled.
import { LoaderCircle } from 'lucide-react';

export function Spinner({ size = 14, label, className = '' }: { size?: number; label?: string; className?: string }) {
  return (
    <LoaderCircle
      size={size}
      className={`animate-spin ${className}`}
      role={label === undefined ? undefined : 'status'}
      aria-label={label}
      aria-hidden={label === undefined ? true : undefined}
    />
  );
}
