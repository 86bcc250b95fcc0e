// Decorative window buttons for the browser-drawn window; the desktop shell has real ones.
import { Maximize2, Minus, X } from 'lucide-react';

const BUTTONS = [
  { colour: 'bg-[#ff5f57]', Glyph: X },
  { colour: 'bg-[#febc2e]', Glyph: Minus },
  { colour: 'bg-[#28c840]', Glyph: Maximize2 },
];

export function WindowButtons() {
  return (
    <span aria-hidden="true" data-window-buttons="" className="group flex items-center gap-2">
      {BUTTONS.map(({ colour, Glyph }) => (
        <span key={colour} className={`flex size-3 items-center justify-center rounded-full ${colour}`}>
          <Glyph size={8} strokeWidth={3} className="text-black/60 opacity-0 transition-opacity group-hover:opacity-100" />
        </span>
      ))}
    </span>
  );
}
