// The global palette: fixed destinations and actions filtered as the lawyer types, then the
// account's search hits. It mounts fresh at each opening, so it starts empty every time.
import { Search, Sparkles } from 'lucide-react';
import { Fragment, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { usePageStores, useWorkspace } from '../../stores/context';
import { Kbd } from '../../ui/Kbd';
import { OverlayBox } from '../../ui/OverlayBox';
import { fixedEntries, hitEntries, matchingFixed, type PaletteEntry } from './palette-entries';
import { PaletteRow } from './PaletteRow';
import { usePaletteSearch } from './use-palette-search';

export function CommandPalette() {
  const open = useWorkspace((state) => state.paletteOpen);
  return open ? <PaletteDialog /> : null;
}

function EmptyLine({ query, searching, searchFailed }: { query: string; searching: boolean; searchFailed: boolean }) {
  const text = searching
    ? 'Buscando na sua conta…'
    : searchFailed
      ? 'Não foi possível buscar na sua conta agora. Tente novamente.'
      : `Nada encontrado para “${query}”.`;
  return <p className="m-0 px-3 py-6 text-center text-[13px] text-ink-muted">{text}</p>;
}

function PaletteDialog() {
  const { api } = usePageStores();
  const setPaletteOpen = useWorkspace((state) => state.setPaletteOpen);
  const navigate = useWorkspace((state) => state.navigate);
  const newConversation = useWorkspace((state) => state.newConversation);
  const toggleOverlay = useWorkspace((state) => state.toggleOverlay);
  const [query, setQuery] = useState('');
  const [selection, setSelection] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const shownSelection = useRef(0);
  shownSelection.current = selection;

  const fixed = useMemo(() => fixedEntries({ navigate, newConversation, toggleOverlay }), [navigate, newConversation, toggleOverlay]);
  const { hits, searching, searchFailed } = usePaletteSearch(query, api);
  const visible = useMemo(() => [...matchingFixed(fixed, query), ...hitEntries(hits, { navigate })], [fixed, query, hits, navigate]);

  useEffect(() => {
    const frame = requestAnimationFrame(() => input.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, []);

  const close = () => setPaletteOpen(false);
  const runEntry = (entry: PaletteEntry | undefined) => {
    if (entry === undefined) return;
    entry.run();
    close();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const moves: Record<string, () => void> = {
      ArrowDown: () => setSelection((current) => Math.max(0, Math.min(current + 1, visible.length - 1))),
      ArrowUp: () => setSelection((current) => Math.max(current - 1, 0)),
      Enter: () => runEntry(visible[selection]),
      Escape: close,
    };
    const move = moves[event.key];
    if (move !== undefined) {
      event.preventDefault();
      move();
    }
    requestAnimationFrame(() => {
      list.current?.querySelector(`[data-index="${shownSelection.current}"]`)?.scrollIntoView({ block: 'nearest' });
    });
  };

  return (
    <div className="fixed inset-0 z-50">
      <button type="button" aria-label="Fechar" tabIndex={-1} onClick={close} className="absolute inset-0 cursor-default animate-fade-in bg-black/40 backdrop-blur-sm" />
      <OverlayBox
        role="dialog"
        aria-modal="true"
        aria-label="Busca global"
        radius={12}
        className="absolute top-[14vh] left-1/2 w-[560px] max-w-[92vw] -translate-x-1/2 rounded-xl animate-rise-in"
      >
        {/* Glass where the engine blurs what lies behind; opaque where it cannot, or the list over the page is unreadable. */}
        <div className="overflow-hidden rounded-xl border border-line glass-floating text-ink">
          <div className="flex items-center gap-2 border-b border-line px-3">
            <Search aria-hidden="true" size={16} className="shrink-0 text-ink-muted" />
            <input
              ref={input}
              value={query}
              onChange={(event) => {
                setQuery(event.target.value);
                setSelection(0);
              }}
              onKeyDown={onKeyDown}
              placeholder="Buscar no escritório ou ir para…"
              aria-label="Comando ou busca"
              className="h-11 min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-ink-faint"
            />
            <Kbd>Esc</Kbd>
          </div>
          <div className="max-h-[340px] overflow-y-auto p-1.5">
            {visible.length === 0 ? (
              <EmptyLine query={query} searching={searching} searchFailed={searchFailed} />
            ) : (
              <ul ref={list} role="listbox" aria-label="Resultados" className="m-0 list-none p-0">
                {visible.map((entry, index) => (
                  <Fragment key={`${index}-${entry.id}`}>
                    {entry.group !== visible[index - 1]?.group && (
                      <li role="presentation" className="px-3 pt-2 pb-1 text-[10px] font-semibold tracking-wide text-ink-faint uppercase">
                        {entry.group}
                      </li>
                    )}
                    <PaletteRow
                      entry={entry}
                      index={index}
                      selected={index === selection}
                      onHover={() => setSelection(index)}
                      onRun={() => runEntry(entry)}
                    />
                  </Fragment>
                ))}
              </ul>
            )}
          </div>
          <footer className="flex items-center gap-3 border-t border-line px-3 py-2 text-[11px] text-ink-muted">
            <span className="flex items-center gap-1">
              <Kbd>↑</Kbd>
              <Kbd>↓</Kbd>
              navegar
            </span>
            <span className="flex items-center gap-1">
              <Kbd>↵</Kbd>
              abrir
            </span>
            <span className="ml-auto flex items-center gap-1">
              <Sparkles aria-hidden="true" size={12} />
              Casos, processos, partes, documentos e memórias da sua conta
            </span>
          </footer>
        </div>
      </OverlayBox>
    </div>
  );
}
