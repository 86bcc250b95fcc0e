import { describe, expect, it } from 'vitest';
import {
  clamp, droppedField, fieldKey, grabOffset, keyboardField, movedField, nudgedField, pageAt, resizedField, serviceField, type PlacedField,
} from './field-geometry';

// A page drawn 720 × 1000 pixels, 100 pixels from the left and 50 from the top.
const RECT = { left: 100, top: 50, width: 720, height: 1000 };
const at = (px: number, py: number) => ({ x: RECT.left + (px / 100) * RECT.width, y: RECT.top + (py / 100) * RECT.height });
const field = (fields: Partial<PlacedField> = {}): PlacedField => ({ key: 'k', type: 'SIGNATURE', page: 1, positionX: 10, positionY: 10, width: 30, height: 5, ...fields });
const box = (f: PlacedField) => [f.page, f.positionX, f.positionY, f.width, f.height];

describe('field geometry', () => {
  it.each([
    [5, 0, 10, 5],
    [-3, 0, 10, 0],
    [12, 0, 10, 10],
    [5, 10, 0, 0], // bounds crossed: the upper one wins
  ])('clamp(%d, %d, %d) is %d', (value, low, high, result) => expect(clamp(value, low, high)).toBe(result));

  it.each([
    ['SIGNATURE', 3, [3, 35, 40, 30, 5]],
    ['DATE', 1, [1, 40, 40, 20, 3]],
  ] as const)('a %s put with the keyboard lands centred at the top edge 40', (type, page, expected) => {
    expect(box(keyboardField(type, page, 'k'))).toEqual(expected);
  });

  it.each<[string, { x: number; y: number }, number[]]>([
    ['centred on the pointer', at(50, 50), [2, 35, 47.5, 30, 5]],
    ['at the right edge', { x: RECT.left + RECT.width, y: at(0, 50).y }, [2, 70, 47.5, 30, 5]],
    ['past the top-left corner', { x: 0, y: 0 }, [2, 0, 0, 30, 5]],
    ['at the bottom edge', at(10, 100), [2, 0, 95, 30, 5]],
    ['rounded to two decimals', { x: RECT.left + 333, y: RECT.top + 333 }, [2, 31.25, 30.8, 30, 5]],
  ])('a signature dropped %s', (_case, pointer, expected) => {
    expect(box(droppedField('SIGNATURE', 2, pointer, RECT, 'k'))).toEqual(expected);
  });

  it('moves by the grab point and stays inside the page', () => {
    const placed = field({ positionX: 20, positionY: 30 });
    const grab = grabOffset(placed, at(25, 31), RECT);
    expect(grab).toEqual({ x: 36, y: 10 });
    expect(box(movedField(placed, at(45, 41), grab, RECT, 1))).toEqual([1, 40, 40, 30, 5]);
    expect(box(movedField(placed, at(99, 99.5), grab, RECT, 3))).toEqual([3, 70, 95, 30, 5]);
    expect(box(movedField(placed, at(-50, -50), grab, RECT, 1))).toEqual([1, 0, 0, 30, 5]);
  });

  it.each<[string, Partial<PlacedField>, { x: number; y: number }, number[]]>([
    ['a field at x 80 grows no wider than 20', { positionX: 80 }, at(140, 20), [1, 80, 10, 20, 10]],
    ['never narrower than 2 nor lower than 1', { positionX: 50, positionY: 50 }, at(10, 10), [1, 50, 50, 2, 1]],
    ['follows the pointer, rounded', { positionX: 10, positionY: 10 }, { x: RECT.left + 333, y: RECT.top + 333 }, [1, 10, 10, 36.25, 23.3]],
  ])('resize: %s', (_case, fields, pointer, expected) => {
    // The field keeps its page, whatever page the pointer is over.
    expect(box(resizedField(field(fields), pointer, RECT))).toEqual(expected);
  });

  it.each<[string, Partial<PlacedField>, number[] | null]>([
    ['ArrowLeft', { positionX: 10.005 }, [1, 9.01, 10, 30, 5]],
    ['ArrowRight', { positionX: 69.5 }, [1, 70, 10, 30, 5]],
    ['ArrowUp', { positionY: 0.4 }, [1, 10, 0, 30, 5]],
    ['ArrowDown', { positionY: 10.333 }, [1, 10, 11.33, 30, 5]],
    ['Enter', {}, null],
  ])('%s nudges the field', (key, fields, expected) => {
    const moved = nudgedField(field(fields), key);
    expect(moved === null ? null : box(moved)).toEqual(expected);
  });

  it('finds the page under the pointer, and none between pages', () => {
    const pages = [{ pageNumber: 1, rect: RECT }, { pageNumber: 2, rect: { ...RECT, top: 1100 } }];
    expect(pageAt(pages, at(50, 50))?.pageNumber).toBe(1);
    expect(pageAt(pages, { x: 400, y: 1200 })?.pageNumber).toBe(2);
    expect(pageAt(pages, { x: 400, y: 1075 })).toBeNull();
  });

  it('keys name the type, the time and six base-36 characters; the service never sees them', () => {
    expect(fieldKey('DATE', 1700000000000, () => 0.999)).toBe('date-1700000000000-zzzzzz');
    expect(fieldKey('SIGNATURE', 5, () => 0)).toBe('signature-5-000000');
    expect(Object.keys(serviceField(field()))).toEqual(['type', 'page', 'positionX', 'positionY', 'width', 'height']);
  });
});
