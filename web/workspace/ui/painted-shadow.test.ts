import { afterEach, describe, expect, it, vi } from 'vitest';
import { installPaintedShadow, nineSliceGeometry, parseBoxShadow } from './painted-shadow';

describe('parseBoxShadow', () => {
  it.each([
    ['0 1px 2px #201e190d, 0 4px 16px #201e190f', [
      { x: 0, y: 1, blur: 2, spread: 0, color: '#201e190d' },
      { x: 0, y: 4, blur: 16, spread: 0, color: '#201e190f' },
    ]],
    ['rgb(0 0 0 / 5%) -2px 3px', [{ x: -2, y: 3, blur: 0, spread: 0, color: 'rgb(0 0 0 / 5%)' }]],
    ['0 0 0 1px #ffffff0f, 0 .5px 8px 2px rgba(0, 0, 0, 0.5)', [
      { x: 0, y: 0, blur: 0, spread: 1, color: '#ffffff0f' },
      { x: 0, y: 0.5, blur: 8, spread: 2, color: 'rgba(0, 0, 0, 0.5)' },
    ]],
    ['none', []],
  ])('%s', (value, layers) => {
    expect(parseBoxShadow(value)).toEqual(layers);
  });

  it.each(['inset 0 1px 2px #000', '0 1em 2px #000', '0 1px 2px', '0 1px 2px #000 #fff', '1px #000', '0 1px -2px #000'])(
    'refuses %s',
    (value) => {
      expect(() => parseBoxShadow(value)).toThrow();
    },
  );
});

describe('nineSliceGeometry', () => {
  it('reaches as far as the widest blur and offset, and keeps a plain stretch of side between the corners', () => {
    const layers = parseBoxShadow('0 1px 2px #201e190d, 0 4px 16px #201e190f');
    const { outset, slice, width, height } = nineSliceGeometry(layers, 12);
    expect(outset).toBe(20);
    // The corner's curve (12 px) and the blur past it lie within the slice.
    expect(slice - outset).toBe(12 + 20);
    expect(width - 2 * (slice - outset)).toBeGreaterThan(0);
    expect(height).toBe(width);
  });

  it('counts a spread and a sideways offset into the reach', () => {
    expect(nineSliceGeometry(parseBoxShadow('-6px 2px 4px 3px #000'), 0).outset).toBe(4 + 3 + 6);
  });
});

describe('installPaintedShadow', () => {
  afterEach(() => {
    document.documentElement.removeAttribute('style');
    vi.restoreAllMocks();
  });

  it('leaves the blurred shadow in place, with a warning, where the engine gives no canvas', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    const root = document.documentElement;
    root.style.setProperty('--shadow-card', '0 1px 2px #201e190d');
    installPaintedShadow(root, 'shadow-card', 12);
    expect(root.style.getPropertyValue('--painted-shadow-card')).toBe('');
    expect(root.style.getPropertyValue('--shadow-card-unless-painted')).toBe('');
    expect(warn).toHaveBeenCalledWith('--shadow-card not painted:', 'the engine gave no 2D canvas');
  });

  it('warns of a missing token instead of failing the page', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(() => installPaintedShadow(document.documentElement, 'shadow-none-such', 12)).not.toThrow();
    expect(warn).toHaveBeenCalledWith('--shadow-none-such not painted:', 'the theme has no --shadow-none-such');
  });
});
