// What a page test finds wrong with the layout it sees, run inside the page (self-contained: it is
// handed to the engine as source). A fault is one line naming the control:
// - a control's text (or an input's placeholder) reaches past its box, or is cut with an ellipsis;
// - any text cut with an ellipsis, unless its hover text holds it whole (a name of any length,
//   such as a file's, may be cut; a label may not);
// - a fixed layer lies over a control that is not its own;
// - a control lies outside the window with nothing that scrolls it into view.
export function layoutFaults(): string[] {
  const faults: string[] = [];
  const SLACK = 1;
  const CONTROLS = 'button, a[href], input:not([type="hidden"]):not([type="file"]), select, textarea, [role="button"], [role="switch"]';

  const shown = (element: Element): boolean => {
    const rect = element.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) return false;
    const style = getComputedStyle(element);
    return style.visibility !== 'hidden' && Number(style.opacity) > 0;
  };
  const nameOf = (element: Element): string => {
    const label = element.getAttribute('aria-label') ?? element.getAttribute('placeholder') ?? element.textContent ?? '';
    return `${element.tagName.toLowerCase()} "${label.replace(/\s+/g, ' ').trim().slice(0, 60)}"`;
  };
  // A cut whose hover text holds the whole text is deliberate.
  const cutWhole = (element: Element): boolean =>
    getComputedStyle(element).textOverflow === 'ellipsis' && element.getAttribute('title')?.trim() === element.textContent?.trim();
  const outside = (inner: DOMRect, outer: DOMRect): boolean =>
    inner.left < outer.left - SLACK || inner.right > outer.right + SLACK || inner.top < outer.top - SLACK || inner.bottom > outer.bottom + SLACK;
  const overlap = (a: DOMRect, b: DOMRect): boolean =>
    Math.min(a.right, b.right) - Math.max(a.left, b.left) > SLACK && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > SLACK;
  const scrollsInside = (element: Element): boolean => {
    for (let parent = element.parentElement; parent !== null && parent !== document.body; parent = parent.parentElement) {
      const style = getComputedStyle(parent);
      if (/(auto|scroll)/.test(style.overflowY + style.overflowX)) return true;
    }
    return false;
  };

  // What of a box is on screen: clipped by every ancestor that clips (a scroll port shows only
  // its padding box less its scroll bars); null when nothing is.
  const onScreen = (element: Element): DOMRect | null => {
    let { left, top, right, bottom } = element.getBoundingClientRect();
    for (let parent = element.parentElement; parent !== null; parent = parent.parentElement) {
      const style = getComputedStyle(parent);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const port = parent.getBoundingClientRect();
      const portLeft = port.left + parent.clientLeft;
      const portTop = port.top + parent.clientTop;
      left = Math.max(left, portLeft);
      top = Math.max(top, portTop);
      right = Math.min(right, portLeft + parent.clientWidth);
      bottom = Math.min(bottom, portTop + parent.clientHeight);
    }
    return right - left > SLACK && bottom - top > SLACK ? new DOMRect(left, top, right - left, bottom - top) : null;
  };

  const controls = Array.from(document.querySelectorAll(CONTROLS)).filter(shown);
  const canvas = document.createElement('canvas').getContext('2d');
  for (const control of controls) {
    const box = control.getBoundingClientRect();
    // Text nodes only: an element's own box inside the control is checked as the control's text.
    const walker = document.createTreeWalker(control, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const parent = node.parentElement;
      if ((node.textContent ?? '').trim() === '' || parent === null || !shown(parent) || cutWhole(parent)) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      if (Array.from(range.getClientRects()).some((rect) => rect.width > 0 && outside(rect, box))) {
        faults.push(`the text of ${nameOf(control)} reaches past its box`);
        break;
      }
    }
    if (control instanceof HTMLInputElement && control.value === '' && control.placeholder !== '' && canvas !== null) {
      const style = getComputedStyle(control);
      canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const room = control.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      if (canvas.measureText(control.placeholder).width > room + SLACK) faults.push(`the placeholder of ${nameOf(control)} is cut`);
    }
    if (!scrollsInside(control) && (box.bottom > innerHeight + SLACK || box.right > innerWidth + SLACK || box.top < -SLACK || box.left < -SLACK)) {
      faults.push(`${nameOf(control)} lies outside the window`);
    }
  }

  for (const element of Array.from(document.querySelectorAll('body *'))) {
    if (element instanceof HTMLInputElement || !shown(element) || getComputedStyle(element).textOverflow !== 'ellipsis') continue;
    if (element.scrollWidth > element.clientWidth + SLACK && !cutWhole(element)) faults.push(`${nameOf(element)} is cut`);
  }

  const layers = Array.from(document.querySelectorAll('body *')).filter((element) => shown(element) && getComputedStyle(element).position === 'fixed');
  for (const layer of layers) {
    const area = layer.getBoundingClientRect();
    for (const control of controls) {
      if (layer.contains(control) || control.contains(layer)) continue;
      const seen = onScreen(control);
      if (seen !== null && overlap(area, seen)) faults.push(`a fixed layer (${nameOf(layer)}) covers ${nameOf(control)}`);
    }
  }
  return [...new Set(faults)];
}
