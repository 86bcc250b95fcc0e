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
