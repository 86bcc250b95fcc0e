// A box shadow drawn once, into an image laid around the box as a nine-slice border image.
// WebKit's shared-memory renderer blurs a box's shadow again with every repaint that touches the
// box, and a scroll of the conversation repaints every card in view: each card's blur cost more
// than a frame. The image is drawn by the engine's own canvas from the shadow's token, so it looks
// as the token does; repainting it is a copy.

export interface ShadowLayer {
  x: number;
  y: number;
  blur: number;
  spread: number;
  color: string;
}

// Splits at commas and blanks outside parentheses, so `rgb(0 0 0 / 5%)` stays one word.
function splitOutside(value: string, separator: RegExp): string[] {
  const parts: string[] = [];
  let depth = 0;
  let current = '';
  for (const char of value) {
    if (char === '(') depth += 1;
    if (char === ')') depth -= 1;
    if (depth === 0 && separator.test(char)) {
      if (current.trim() !== '') parts.push(current.trim());
      current = '';
    } else {
      current += char;
    }
  }
  if (current.trim() !== '') parts.push(current.trim());
  return parts;
}

const LENGTH = /^(-?\d*\.?\d+)(px)?$/;

// The outer layers of a `box-shadow` value written in px (as the theme's tokens are). Inset
// layers, other units and a missing colour are refused: the image could not look like them.
export function parseBoxShadow(value: string): ShadowLayer[] {
  if (value.trim() === 'none') return [];
  return splitOutside(value, /,/).map((layer) => {
    const words = splitOutside(layer, /\s/);
    if (words.includes('inset')) throw new Error(`an inset shadow cannot be painted around a box: ${layer}`);
    const lengths: number[] = [];
    const others: string[] = [];
    for (const word of words) {
      const length = LENGTH.exec(word);
      if (length !== null && (length[2] !== undefined || Number(length[1]) === 0)) lengths.push(Number(length[1]));
      else others.push(word);
    }
    if (lengths.length < 2 || lengths.length > 4 || others.length !== 1) {
      throw new Error(`not a shadow of px lengths and one colour: ${layer}`);
    }
    const [x = 0, y = 0, blur = 0, spread = 0] = lengths;
    if (blur < 0) throw new Error(`a shadow's blur cannot be negative: ${layer}`);
    return { x, y, blur, spread, color: others[0] ?? '' };
  });
}

export interface NineSliceGeometry {
  /** How far the shadow reaches past the box on every side, in CSS px. */
  outset: number;
  /** The left and right slices: from the image's edge to where the top and bottom stop changing along them, in CSS px. */
  slice: number;
  /** The box drawn in the image, in CSS px. */
  width: number;
  height: number;
}

// A blur reaches its radius past the shape (two standard deviations, where a shadow of a few
// percent has faded below one level of 255). A side of the image stops changing once the corner's
// curve and blur are behind it; the box in the image is two such corners and 2 px of plain side,
// which the border image stretches. A box of a given height is drawn that tall, and nothing
// stretches upright: for a box shorter than its blur the sides change all along.
export function nineSliceGeometry(layers: readonly ShadowLayer[], radius: number, height?: number): NineSliceGeometry {
  const outset = Math.ceil(Math.max(0, ...layers.map((l) => l.blur + Math.max(0, l.spread) + Math.max(Math.abs(l.x), Math.abs(l.y)))));
  const corner = radius + outset;
  const width = 2 * corner + 2;
  return { outset, slice: outset + corner, width, height: height ?? width };
}

function roundedBox(context: CanvasRenderingContext2D, left: number, top: number, width: number, height: number, radius: number) {
  context.beginPath();
  context.roundRect(left, top, width, height, Math.max(0, radius));
}

// Device pixels per CSS pixel of the images: at least two, so that the image stays sharp on a
// screen of twice the density and is only ever scaled down.
function paintingScale(): number {
  return Math.max(2, Math.ceil(window.devicePixelRatio || 1));
}

// The `border-image` value that draws `shadow` around a box with corners of `radius` px (and of
// `height` px, when given), or null when the engine gives no 2D canvas.
function paintShadow(shadow: string, radius: number, scale: number, height?: number): string | null {
  const layers = parseBoxShadow(shadow);
  const { outset, slice, width, height: boxHeight } = nineSliceGeometry(layers, radius, height);
  const canvas = document.createElement('canvas');
  canvas.width = (width + 2 * outset) * scale;
  canvas.height = Math.round((boxHeight + 2 * outset) * scale);
  const context = canvas.getContext('2d');
  if (context === null) return null;
  // Each shape is drawn a canvas to the left, out of sight, and only its shadow lands on the
  // image. A canvas shadow ignores the transform, hence its lengths are scaled by hand.
  const away = canvas.width;
  context.scale(scale, scale);
  context.fillStyle = '#000';
  // The first layer of a box shadow lies on top.
  for (const layer of [...layers].reverse()) {
    const { x, y, blur, spread } = layer;
    context.shadowColor = layer.color;
    context.shadowBlur = blur * scale;
    context.shadowOffsetX = (x + away) * scale;
    context.shadowOffsetY = y * scale;
    roundedBox(context, outset - spread - away, outset - spread, width + 2 * spread, boxHeight + 2 * spread, radius + spread);
    context.fill();
  }
  // No outer shadow is drawn under its own box.
  context.shadowColor = 'transparent';
  context.globalCompositeOperation = 'destination-out';
  roundedBox(context, outset, outset, width, boxHeight, radius);
  context.fill();
  const side = slice * scale;
  const top = height === undefined ? side : Math.floor(canvas.height / 2);
  const bottom = height === undefined ? side : canvas.height - top;
  const slices = `${top} ${side} ${bottom} ${side}`;
  const widths = `${top / scale}px ${slice}px ${bottom / scale}px ${slice}px`;
  return `url("${canvas.toDataURL('image/png')}") ${slices} / ${widths} / ${outset}px stretch`;
}

// Sets `--painted-<name>` on `box` to the border image of the theme's `--<name>` shadow (for a
// box of `height` px, when given), which the utility of that name lays around the box and its
// descendants, and `--<name>-unless-painted` to none, which takes the shadow itself off them. A
// shadow that cannot be painted stays a box shadow, with a warning.
export function installPaintedShadow(box: HTMLElement, name: string, radius: number, height?: number): void {
  try {
    const shadow = getComputedStyle(document.documentElement).getPropertyValue(`--${name}`);
    if (shadow.trim() === '') throw new Error(`the theme has no --${name}`);
    const image = paintShadow(shadow, radius, paintingScale(), height);
    if (image === null) throw new Error('the engine gave no 2D canvas');
    box.style.setProperty(`--painted-${name}`, image);
    box.style.setProperty(`--${name}-unless-painted`, 'none');
  } catch (error) {
    console.warn(`--${name} not painted:`, error instanceof Error ? error.message : error);
  }
}
