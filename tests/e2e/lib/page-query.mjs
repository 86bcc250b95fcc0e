// Finding elements of the workspace's pages the way the lawyer names them, through WebDriver.
import { eventually } from './app.mjs';

// The accessible name as the tests mean it: aria-label, else the text outside aria-hidden parts.
export const NAME_OF = `const nameOf = (element) => {
  const label = element.getAttribute('aria-label');
  if (label) return label.trim();
  const walk = (node) => node.nodeType === Node.TEXT_NODE ? node.data
    : node.nodeType === Node.ELEMENT_NODE && node.getAttribute('aria-hidden') !== 'true' ? [...node.childNodes].map(walk).join('') : '';
  return walk(element).replace(/\\s+/g, ' ').trim();
};`;

export const elementId = (reference) => (reference ? Object.values(reference)[0] : null);
// How a script argument names an element the driver handed out.
export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// The first element matching `selector` whose name is `name` (any name when left out), or null;
// with `enabled`, only one that is not disabled.
// An element the page removes between the script's return and the driver's handle for it
// ("stale element reference") was not there at that moment: null as well.
export async function find(session, selector, name, { enabled = false } = {}) {
  const found = await session
    .execute(
      `${NAME_OF} const [selector, name, enabled] = arguments;
     return [...document.querySelectorAll(selector)].find((element) => (name === null || nameOf(element) === name) && !(enabled && element.disabled)) ?? null;`,
      selector,
      name ?? null,
      enabled,
    )
    .catch((error) => {
      if (/stale element reference/.test(error.message)) return null;
      throw error;
    });
  return elementId(found);
}

export const present = (session, selector, name, { timeoutMs = 10_000, what = `${selector} «${name ?? '*'}»` } = {}) =>
  eventually(() => find(session, selector, name), { what, timeoutMs });

export const texts = (session, selector) =>
  session.execute('return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.replace(/\\s+/g, " ").trim())', selector);

/**
 * A real pointer click (the page gets the gesture the lawyer's click would give it) on the first
 * enabled element matching `selector` whose name is `name`, once there is one. With `centred` it
 * is scrolled to the middle first, for views whose own header covers an element at the edge.
 */
export async function click(session, selector, name, { timeoutMs = 15_000, centred = false } = {}) {
  const element = await eventually(() => find(session, selector, name, { enabled: true }), {
    what: `an enabled ${selector} «${name ?? '*'}»`,
    timeoutMs,
  });
  if (centred) await session.execute('arguments[0].scrollIntoView({ block: "center" })', { [ELEMENT]: element });
  await session.clickElement(element);
}
