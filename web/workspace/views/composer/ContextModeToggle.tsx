// What the answer may draw on: the case and the office, or the office alone.
import { useWorkspace } from '../../stores/context';
import type { ContextMode } from '../../stores/workspace-types';

const MODES: Array<{ mode: ContextMode; label: string; tooltip: string }> = [
  { mode: 'case', label: 'Caso + escritório', tooltip: 'A IA pode usar os documentos e a memória do caso e do escritório' },
  { mode: 'office', label: 'Só escritório', tooltip: 'A IA usa só a memória do escritório — nada do caso entra na resposta' },
];

export function ContextModeToggle() {
  const shown = useWorkspace((state) => state.shownContextMode());
  const setContextMode = useWorkspace((state) => state.setContextMode);
  return (
    <div role="group" aria-label="Contexto da conversa" className="inline-flex rounded-md border border-line bg-surface-sunken p-0.5">
      {MODES.map(({ mode, label, tooltip }) => (
        <button
          key={mode}
          type="button"
          aria-pressed={shown === mode}
          title={tooltip}
          onClick={() => setContextMode(mode)}
          className="h-6 rounded px-2 text-[11px] font-medium text-ink-muted aria-pressed:bg-surface aria-pressed:text-ink aria-pressed:shadow-card"
        >
          {label}
        </button>
      ))}
    </div>
  );
}
