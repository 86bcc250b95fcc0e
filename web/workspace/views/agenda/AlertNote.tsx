// The agenda's boxed failure line.
import { CircleAlert } from 'lucide-react';

export function AlertNote({ text }: { text: string }) {
  return (
    <p role="alert" className="m-0 flex items-start gap-2 rounded-lg border border-danger-line bg-danger-soft px-3 py-2 text-[13px] text-danger">
      <CircleAlert aria-hidden="true" size={16} className="mt-0.5 shrink-0" />
      <span>{text}</span>
    </p>
  );
}
