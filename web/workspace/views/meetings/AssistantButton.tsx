// The round button that opens the assistant panel; absent while the panel is open.
import { Sparkles } from 'lucide-react';
import { useWorkspace } from '../../stores/context';

export function AssistantButton() {
  const open = useWorkspace((state) => state.overlay.open);
  const toggleOverlay = useWorkspace((state) => state.toggleOverlay);
  if (open) return null;
  return (
    <button
      type="button"
      aria-label="Abrir assistente Ilvara (Ctrl+Alt+Espaço)"
      title="Assistente Ilvara · Ctrl+Alt+Espaço"
      onClick={toggleOverlay}
      className="fixed right-6 bottom-6 z-40 inline-flex size-11 cursor-pointer items-center justify-center rounded-full bg-sidebar text-primary-400 shadow-lg ring-1 ring-sidebar-line hover:bg-sidebar-hover"
    >
      <Sparkles aria-hidden size={18} />
    </button>
  );
}
