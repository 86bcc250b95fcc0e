// The dialog in which the lawyer places each signer's signature and date fields on the PDF's
// pages: dragged from the palette or put with the keyboard, then moved, resized, nudged and
// removed. Nothing is placed by itself; only a commit hands the fields out.
import { CalendarDays, PenLine, X, type LucideIcon } from 'lucide-react';
import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { flushSync } from 'react-dom';
import { Button } from '../../ui/Button';
import {
  clamp, droppedField, FIELD_LABELS, FIELD_TYPES, fieldKey, grabOffset, keyboardField, MAX_DRAWN_PAGES, movedField, nudgedField,
  pageAt, resizedField, type FieldType, type PageRect, type PlacedField, type Point,
} from './field-geometry';
import { openPdfPages, type PdfPages } from './pdf-pages';
import { signerColour } from './signer-colours';

export interface Signer {
  id: string;
  kind: 'recipient' | 'sender';
  label: string;
  fields: PlacedField[];
}

interface SignatureFieldEditorProps {
  signers: Signer[];
  loadBytes(): Promise<Uint8Array>;
  onCancel(): void;
  onCommit(result: Array<{ id: string; fields: PlacedField[] }>): void;
  loadDocument?(bytes: Uint8Array): Promise<PdfPages>;
}

type LoadState = 'loading' | 'ready' | 'failed';
interface DrawnPage {
  pageNumber: number;
  dataUrl: string;
}
interface PaletteDrag {
  signerId: string;
  type: FieldType;
  pointer: Point;
}
interface FieldDrag {
  key: string;
  signerId: string;
  mode: 'move' | 'resize';
  grabOffsetX: number;
  grabOffsetY: number;
  pageNumber: number;
}

const ICONS: Record<FieldType, LucideIcon> = { SIGNATURE: PenLine, DATE: CalendarDays };

function rectOf(element: Element): PageRect {
  const { left, top, width, height } = element.getBoundingClientRect();
  return { left, top, width, height };
}

export function SignatureFieldEditor({ signers, loadBytes, onCancel, onCommit, loadDocument = openPdfPages }: SignatureFieldEditorProps) {
  const [fieldsBySigner, setFieldsBySigner] = useState<Record<string, PlacedField[]>>(() =>
    Object.fromEntries(signers.map((signer) => [signer.id, signer.fields])),
  );
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const [currentPage, setCurrentPage] = useState(1);
  const [loadState, setLoadState] = useState<LoadState>('loading');
  const [pages, setPages] = useState<DrawnPage[]>([]);
  const [totalPages, setTotalPages] = useState(1);
  const [paletteDrag, setPaletteDrag] = useState<PaletteDrag | null>(null);
  const fieldDrag = useRef<FieldDrag | null>(null);
  const pageElements = useRef(new Map<number, HTMLElement>());
  const detach = useRef<(() => void) | null>(null);

  useEffect(() => {
    let cancelled = false;
    void (async () => {
      try {
        const document = await loadDocument(await loadBytes());
        const drawn: DrawnPage[] = [];
        for (let pageNumber = 1; pageNumber <= Math.min(document.numPages, MAX_DRAWN_PAGES); pageNumber += 1) {
          if (cancelled) return;
          const page = await document.renderPage(pageNumber);
          drawn.push({ pageNumber, dataUrl: page.dataUrl });
        }
        if (cancelled) return;
        setPages(drawn);
        setTotalPages(document.numPages);
        setLoadState('ready');
      } catch (error) {
        console.error('the signature document could not be drawn', error);
        if (!cancelled) setLoadState('failed');
      }
    })();
    return () => {
      cancelled = true;
    };
    // Opened once per dialog: the loaders of the first render are the ones used.
  }, []);

  // The window listeners of a drag go with its release, and with the dialog.
  useEffect(() => () => detach.current?.(), []);

  const drawnRects = useCallback(
    () =>
      pages.flatMap(({ pageNumber }) => {
        const element = pageElements.current.get(pageNumber);
        return element === undefined ? [] : [{ pageNumber, rect: rectOf(element) }];
      }),
    [pages],
  );

  const addField = (signerId: string, field: PlacedField) => {
    setFieldsBySigner((all) => ({ ...all, [signerId]: [...(all[signerId] ?? []), field] }));
    setSelectedKey(field.key);
  };

  const updateField = (signerId: string, key: string, change: (field: PlacedField) => PlacedField) =>
    setFieldsBySigner((all) => {
      const list = all[signerId] ?? [];
      if (!list.some((field) => field.key === key)) return all;
      return { ...all, [signerId]: list.map((field) => (field.key === key ? change(field) : field)) };
    });

  const follow = (onMove: (event: PointerEvent) => void, onUp: (event: PointerEvent) => void) => {
    detach.current?.();
    const up = (event: PointerEvent) => {
      detach.current?.();
      onUp(event);
    };
    // A move is drawn within its own event, so the field keeps up with the pointer frame by frame.
    const move = (event: PointerEvent) => flushSync(() => onMove(event));
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    detach.current = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      detach.current = null;
    };
  };

  const startPaletteDrag = (event: ReactPointerEvent, signerId: string, type: FieldType) => {
    if (event.button !== 0) return;
    event.preventDefault();
    setPaletteDrag({ signerId, type, pointer: { x: event.clientX, y: event.clientY } });
    follow(
      (move) => setPaletteDrag((drag) => (drag === null ? null : { ...drag, pointer: { x: move.clientX, y: move.clientY } })),
      (up) => {
        setPaletteDrag(null);
        const pointer = { x: up.clientX, y: up.clientY };
        const hit = pageAt(drawnRects(), pointer);
        if (hit === null) return;
        addField(signerId, droppedField(type, hit.pageNumber, pointer, hit.rect, fieldKey(type)));
        setCurrentPage(hit.pageNumber);
      },
    );
  };

  const putWithKeyboard = (event: KeyboardEvent, signerId: string, type: FieldType) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    if (pages.length === 0) return;
    addField(signerId, keyboardField(type, clamp(currentPage, 1, pages.length), fieldKey(type)));
  };

  const startFieldDrag = (event: ReactPointerEvent, signerId: string, field: PlacedField, mode: FieldDrag['mode']) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const element = pageElements.current.get(field.page);
    if (element === undefined) return;
    const pointer = { x: event.clientX, y: event.clientY };
    const grab = grabOffset(field, pointer, rectOf(element));
    fieldDrag.current = { key: field.key, signerId, mode, grabOffsetX: grab.x, grabOffsetY: grab.y, pageNumber: field.page };
    setSelectedKey(field.key);
    setCurrentPage(field.page);
    follow(
      (move) => {
        const drag = fieldDrag.current;
        if (drag === null) return;
        const at = { x: move.clientX, y: move.clientY };
        if (drag.mode === 'resize') {
          // A resize measures against the field's own page and never moves it to another.
          const own = pageElements.current.get(drag.pageNumber);
          if (own !== undefined) updateField(drag.signerId, drag.key, (current) => resizedField(current, at, rectOf(own)));
          return;
        }
        // The page under the pointer, else the drag's own page, with the field kept to its edges.
        const hit = pageAt(drawnRects(), at);
        const pageNumber = hit?.pageNumber ?? drag.pageNumber;
        const element = pageElements.current.get(pageNumber);
        if (element === undefined) return;
        const target = hit?.rect ?? rectOf(element);
        drag.pageNumber = pageNumber;
        updateField(drag.signerId, drag.key, (current) =>
          movedField(current, at, { x: drag.grabOffsetX, y: drag.grabOffsetY }, target, pageNumber),
        );
      },
      () => {
        fieldDrag.current = null;
      },
    );
  };

  const removeField = (key: string) => {
    setFieldsBySigner((all) => Object.fromEntries(Object.entries(all).map(([id, list]) => [id, list.filter((field) => field.key !== key)])));
    if (selectedKey === key) setSelectedKey(null);
  };

  const onDialogKey = (event: KeyboardEvent) => {
    if (selectedKey === null) return;
    const owner = Object.entries(fieldsBySigner).find(([, list]) => list.some((field) => field.key === selectedKey));
    if (owner === undefined) return;
    const field = owner[1].find((item) => item.key === selectedKey)!;
    const moved = nudgedField(field, event.key);
    if (moved === null) return;
    event.preventDefault();
    updateField(owner[0], selectedKey, () => moved);
  };

  const commit = () => onCommit(signers.map((signer) => ({ id: signer.id, fields: fieldsBySigner[signer.id] ?? [] })));

  const recipients = signers.filter((signer) => signer.kind === 'recipient');
  const colourOf = (signer: Signer) => signerColour(signer.kind, recipients.indexOf(signer));
  const anyField = Object.values(fieldsBySigner).some((list) => list.length > 0);
  const plural = totalPages > 1 ? 's' : '';
  const dragSigner = paletteDrag && signers.find((signer) => signer.id === paletteDrag.signerId);
  const DragIcon = paletteDrag && ICONS[paletteDrag.type];

  // The latest closures behind one handler object that never changes, so page layers stay memoised.
  const latest = useRef<PageHandlers | null>(null);
  latest.current = {
    register(pageNumber, element) {
      if (element === null) pageElements.current.delete(pageNumber);
      else pageElements.current.set(pageNumber, element);
    },
    pressPage: (pageNumber) => setCurrentPage(pageNumber),
    startDrag: startFieldDrag,
    select: (key) => setSelectedKey(key),
    remove: removeField,
  };
  const [handlers] = useState<PageHandlers>(() => ({
    register: (pageNumber, element) => latest.current!.register(pageNumber, element),
    pressPage: (pageNumber) => latest.current!.pressPage(pageNumber),
    startDrag: (event, signerId, field, mode) => latest.current!.startDrag(event, signerId, field, mode),
    select: (key) => latest.current!.select(key),
    remove: (key) => latest.current!.remove(key),
  }));
  const pageEntries = new Map<number, PageEntry[]>();
  for (const signer of signers) {
    for (const field of fieldsBySigner[signer.id] ?? []) {
      const list = pageEntries.get(field.page) ?? [];
      list.push({ signer, colour: colourOf(signer), field });
      pageEntries.set(field.page, list);
    }
  }

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-ink/40 p-6">
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Posicionar campos no documento"
        onKeyDown={onDialogKey}
        className="flex h-full max-h-[920px] w-full max-w-[1180px] flex-col overflow-hidden rounded-xl bg-surface shadow-xl"
      >
        <header className="flex items-start justify-between gap-4 border-b border-line px-5 py-4">
          <div>
            <h2 className="m-0 text-[15px] font-semibold text-ink">Campos de assinatura e data</h2>
            <p className="m-0 mt-1 text-xs text-ink-muted">
              Arraste os campos de cada pessoa da paleta para o local exato do documento — nada é posicionado sozinho.
            </p>
          </div>
          <Button variant="ghost" size="sm" aria-label="Fechar o posicionamento de campos" onClick={onCancel}>
            <X aria-hidden="true" size={16} />
          </Button>
        </header>
        <div className="flex min-h-0 flex-1">
          <aside aria-label="Paleta de campos" className="w-[250px] shrink-0 overflow-y-auto border-r border-line p-4">
            <ul className="m-0 flex list-none flex-col gap-4 p-0">
              {signers.map((signer) => (
                <li key={signer.id}>
                  <div className="mb-1.5 flex items-center gap-2 text-[13px] font-medium text-ink">
                    <span aria-hidden="true" className="size-3 rounded-full" style={{ background: colourOf(signer) }} />
                    <span className="truncate">{signer.label}</span>
                    {signer.kind === 'sender' && <span className="rounded bg-surface-sunken px-1 text-[10px] text-ink-muted">remetente</span>}
                  </div>
                  <div className="flex gap-1.5">
                    {FIELD_TYPES.map((type) => {
                      const Icon = ICONS[type];
                      return (
                        <button
                          key={type}
                          type="button"
                          aria-label={`Arrastar ${FIELD_LABELS[type]} de ${signer.label} para o documento`}
                          onPointerDown={(event) => startPaletteDrag(event, signer.id, type)}
                          onKeyDown={(event) => putWithKeyboard(event, signer.id, type)}
                          className="flex cursor-grab touch-none items-center gap-1 rounded-md border px-2 py-1 text-xs text-ink"
                          style={{ borderColor: colourOf(signer) }}
                        >
                          <Icon aria-hidden="true" size={12} />
                          {FIELD_LABELS[type]}
                        </button>
                      );
                    })}
                  </div>
                </li>
              ))}
            </ul>
            <p className="mt-4 mb-0 text-xs text-ink-muted">Solte o campo sobre a página, no ponto exato. Enter pousa no centro da página em vista.</p>
          </aside>
          <div className="min-w-0 flex-1 overflow-auto bg-surface-sunken p-5">
            {loadState === 'loading' && <p className="m-0 text-[13px] text-ink-muted">Desenhando as páginas do documento…</p>}
            {loadState === 'failed' && (
              <p role="alert" className="m-0 text-[13px] text-danger">
                O documento não abriu como PDF. Os campos seguem no padrão — rodapé da primeira página — e o pedido pode ser enviado assim.
              </p>
            )}
            {loadState === 'ready' && !anyField && (
              <p className="m-0 mb-3 text-[13px] text-ink-muted">Nenhum campo ainda. Arraste Assinatura ou Data da paleta para onde cada pessoa assina.</p>
            )}
            {pages.map((page) => (
              <PageLayer
                key={page.pageNumber}
                page={page}
                current={page.pageNumber === currentPage}
                entries={pageEntries.get(page.pageNumber) ?? NO_ENTRIES}
                selectedKey={selectedKey}
                handlers={handlers}
              />
            ))}
            {loadState === 'ready' && totalPages > pages.length && (
              <p className="m-0 text-xs text-ink-muted">{`As páginas depois da ${pages.length} não são desenhadas — os campos só podem ficar numa página desenhada.`}</p>
            )}
          </div>
        </div>
        <footer className="flex items-center justify-between gap-3 border-t border-line px-5 py-3">
          <span className="text-xs text-ink-muted">
            {pages.length > 0 ? `${pages.length} de ${totalPages} página${plural} desenhada${plural}` : 'os campos seguem o padrão do envio'}
          </span>
          <div className="flex gap-2">
            <Button variant="ghost" onClick={onCancel}>
              Cancelar
            </Button>
            <Button variant="primary" aria-label="Guardar posicionamento" onClick={commit}>
              Guardar posicionamento
            </Button>
          </div>
        </footer>
      </div>
      {paletteDrag !== null && dragSigner && DragIcon && (
        <div
          aria-hidden="true"
          className="pointer-events-none fixed z-[60] flex items-center gap-1 rounded-md bg-ink px-2 py-1 text-xs text-surface shadow"
          style={{ left: paletteDrag.pointer.x + 12, top: paletteDrag.pointer.y + 12 }}
        >
          <DragIcon size={12} />
          {`${FIELD_LABELS[paletteDrag.type]} · ${dragSigner.label}`}
        </div>
      )}
    </div>
  );
}

// The page image never changes while fields move over it.
const PageImage = memo(function PageImage({ page }: { page: DrawnPage }) {
  return (
    <img
      src={page.dataUrl}
      alt={`Página ${page.pageNumber} do documento`}
      draggable={false}
      className="block h-auto w-full select-none"
    />
  );
});

interface PageEntry {
  signer: Signer;
  colour: string;
  field: PlacedField;
}

// Stable across renders: the page layers call through it to the editor's latest closures.
interface PageHandlers {
  register(pageNumber: number, element: HTMLElement | null): void;
  pressPage(pageNumber: number): void;
  startDrag(event: ReactPointerEvent, signerId: string, field: PlacedField, mode: FieldDrag['mode']): void;
  select(key: string): void;
  remove(key: string): void;
}

const NO_ENTRIES: PageEntry[] = [];

// Redrawn only when its own fields, the selection on it or its being current change: a field
// moving on one page leaves every other page, and every page image, alone.
const PageLayer = memo(
  function PageLayer({
    page, current, entries, selectedKey, handlers,
  }: { page: DrawnPage; current: boolean; entries: PageEntry[]; selectedKey: string | null; handlers: PageHandlers }) {
    return (
      <figure className="m-0 mb-5 w-[720px] max-w-full">
        <figcaption className="mb-1 text-xs text-ink-muted">{`Página ${page.pageNumber}`}</figcaption>
        <div
          ref={(element) => handlers.register(page.pageNumber, element)}
          data-page={page.pageNumber}
          onPointerDown={() => handlers.pressPage(page.pageNumber)}
          className={`relative bg-surface shadow-sm ${current ? 'outline-2 outline-primary-400' : ''}`}
        >
          <PageImage page={page} />
          {entries.map(({ signer, colour, field }) => (
            <FieldBox key={field.key} signer={signer} colour={colour} field={field} selected={selectedKey === field.key} handlers={handlers} />
          ))}
        </div>
      </figure>
    );
  },
  (before, after) =>
    before.page === after.page &&
    before.current === after.current &&
    before.handlers === after.handlers &&
    before.entries.length === after.entries.length &&
    before.entries.every((entry, index) => entry.field === after.entries[index]!.field && entry.signer === after.entries[index]!.signer) &&
    // The selection matters to this page only when it names one of its fields, now or before.
    (before.selectedKey === after.selectedKey ||
      !before.entries.some((entry) => entry.field.key === before.selectedKey || entry.field.key === after.selectedKey)),
);

function FieldBox({
  signer, colour, field, selected, handlers,
}: { signer: Signer; colour: string; field: PlacedField; selected: boolean; handlers: PageHandlers }) {
  const label = FIELD_LABELS[field.type];
  const where = `${label} de ${signer.label} da página ${field.page}`;
  return (
    <div
      role="group"
      tabIndex={0}
      aria-label={`Campo ${label} de ${signer.label} na página ${field.page}`}
      onPointerDown={(event) => handlers.startDrag(event, signer.id, field, 'move')}
      onFocus={() => handlers.select(field.key)}
      className={`absolute flex min-h-4 cursor-move touch-none items-center overflow-hidden rounded border-2 px-1 text-[11px] font-medium ${
        selected ? 'ring-2 ring-primary-400 ring-offset-1' : ''
      }`}
      style={{
        left: `${field.positionX}%`,
        top: `${field.positionY}%`,
        width: `${field.width}%`,
        height: `${field.height}%`,
        borderColor: colour,
        background: `color-mix(in srgb, ${colour} 18%, transparent)`,
      }}
    >
      <span className="truncate">{label}</span>
      <button
        type="button"
        aria-label={`Remover campo ${where}`}
        onPointerDown={(event) => event.stopPropagation()}
        onClick={() => handlers.remove(field.key)}
        className="ml-auto cursor-pointer rounded p-0.5 hover:bg-ink/10"
      >
        <X aria-hidden="true" size={10} />
      </button>
      <span
        role="button"
        tabIndex={-1}
        aria-label={`Redimensionar campo ${where}`}
        onPointerDown={(event) => handlers.startDrag(event, signer.id, field, 'resize')}
        className="absolute right-0 bottom-0 size-2.5 cursor-se-resize"
        style={{ background: colour }}
      />
    </div>
  );
}
