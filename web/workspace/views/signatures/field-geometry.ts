// Where a signature or date field sits on a page: positions and sizes are percentages of the
// page, so they hold at any drawn size. Pointer positions and page rectangles are in pixels.
import type { SignatureField } from '../../../shared/api';

export type FieldType = SignatureField['type'];

/** A field as the editor holds it: the service's field with a key of its own. */
export interface PlacedField extends SignatureField {
  key: string;
}

export interface PageRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

const DEFAULT_SIZE: Record<FieldType, { width: number; height: number }> = {
  SIGNATURE: { width: 30, height: 5 },
  DATE: { width: 20, height: 3 },
};
const MIN_WIDTH = 2;
const MIN_HEIGHT = 1;
export const MAX_DRAWN_PAGES = 24;
export const PAGE_WIDTH_PX = 720;
const KEYBOARD_TOP = 40;
const NUDGE_STEP = 1;
export const FIELD_TYPES: readonly FieldType[] = ['SIGNATURE', 'DATE'];
export const FIELD_LABELS: Record<FieldType, string> = { SIGNATURE: 'Assinatura', DATE: 'Data' };

/** The largest of the value and the smaller bound, then the smaller of that and the upper bound. */
export function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, Math.min(low, high)), high);
}

const round2 = (value: number): number => Math.round(value * 100) / 100;

export function fieldKey(type: FieldType, now = Date.now(), random = Math.random): string {
  let suffix = '';
  for (let index = 0; index < 6; index += 1) suffix += Math.floor(random() * 36).toString(36);
  return `${type.toLowerCase()}-${now}-${suffix}`;
}

const percentX = (pointer: Point, rect: PageRect) => ((pointer.x - rect.left) / rect.width) * 100;
const percentY = (pointer: Point, rect: PageRect) => ((pointer.y - rect.top) / rect.height) * 100;

/** A field put with the keyboard: default size, centred across, at the fixed top edge. */
export function keyboardField(type: FieldType, page: number, key: string): PlacedField {
  const { width, height } = DEFAULT_SIZE[type];
  return { key, type, page, positionX: round2((100 - width) / 2), positionY: KEYBOARD_TOP, width, height };
}

/** A field dropped from the palette, centred on the pointer and kept inside the page. */
export function droppedField(type: FieldType, page: number, pointer: Point, rect: PageRect, key: string): PlacedField {
  const { width, height } = DEFAULT_SIZE[type];
  return {
    key,
    type,
    page,
    positionX: round2(clamp(percentX(pointer, rect) - width / 2, 0, 100 - width)),
    positionY: round2(clamp(percentY(pointer, rect) - height / 2, 0, 100 - height)),
    width,
    height,
  };
}

/** Where the pointer grabbed the field, in pixels from its top-left corner. */
export function grabOffset(field: SignatureField, pointer: Point, rect: PageRect): Point {
  return {
    x: pointer.x - (rect.left + (field.positionX / 100) * rect.width),
    y: pointer.y - (rect.top + (field.positionY / 100) * rect.height),
  };
}

/** A field moved by the pointer, on the page given (the one under the pointer, else the drag's). */
export function movedField(field: PlacedField, pointer: Point, grab: Point, rect: PageRect, page: number): PlacedField {
  return {
    ...field,
    page,
    positionX: round2(clamp(((pointer.x - rect.left - grab.x) / rect.width) * 100, 0, 100 - field.width)),
    positionY: round2(clamp(((pointer.y - rect.top - grab.y) / rect.height) * 100, 0, 100 - field.height)),
  };
}

/** A field resized from its bottom-right corner; it stays on its own page. */
export function resizedField(field: PlacedField, pointer: Point, rect: PageRect): PlacedField {
  return {
    ...field,
    width: round2(clamp(percentX(pointer, rect) - field.positionX, MIN_WIDTH, 100 - field.positionX)),
    height: round2(clamp(percentY(pointer, rect) - field.positionY, MIN_HEIGHT, 100 - field.positionY)),
  };
}

const NUDGES: Record<string, [number, number]> = {
  ArrowLeft: [-NUDGE_STEP, 0],
  ArrowRight: [NUDGE_STEP, 0],
  ArrowUp: [0, -NUDGE_STEP],
  ArrowDown: [0, NUDGE_STEP],
};

/** The field moved one step by an arrow key, or null for any other key. */
export function nudgedField(field: PlacedField, key: string): PlacedField | null {
  const step = NUDGES[key];
  if (step === undefined) return null;
  return {
    ...field,
    positionX: round2(clamp(field.positionX + step[0], 0, 100 - field.width)),
    positionY: round2(clamp(field.positionY + step[1], 0, 100 - field.height)),
  };
}

/** The first drawn page whose rectangle holds the pointer. */
export function pageAt<P extends { pageNumber: number; rect: PageRect }>(pages: P[], pointer: Point): P | null {
  return (
    pages.find(
      ({ rect }) => pointer.x >= rect.left && pointer.x <= rect.left + rect.width && pointer.y >= rect.top && pointer.y <= rect.top + rect.height,
    ) ?? null
  );
}

/** What travels to the service: the field without the editor's key. */
export function serviceField({ type, page, positionX, positionY, width, height }: SignatureField): SignatureField {
  return { type, page, positionX, positionY, width, height };
}
