// The access page's font lists inside the real shell: every family it names is a face the page
// declares, which draws the face itself where the machine has it and otherwise a stand-in that
// this machine has, so laying the page out never ends in a lookup that finds nothing.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startApp } from './lib/app.mjs';

// Generic families and the CSS-wide keywords, which name no face.
const GENERIC = new Set(['inherit', 'initial', 'unset', 'revert', 'revert-layer', 'serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui', 'emoji', 'math', 'fangsong',
  'ui-serif', 'ui-sans-serif', 'ui-monospace', 'ui-rounded']);

// Keywords of other systems for their interface face: families a page names, faces they are not.
const SYSTEM_KEYWORDS = new Set(['-apple-system', 'BlinkMacSystemFont']);

// Families named anywhere in the page's sheets (font-family values and the custom properties that
// font declarations refer to), and the faces the sheets declare with their local() sources.
const READ_FONTS = `
  const named = new Set();
  const faces = [];
  const families = (list) => list.split(',').map((name) => name.trim().replace(/^['"]|['"]$/g, '')).filter(Boolean);
  const root = getComputedStyle(document.documentElement);
  const visit = (rules) => {
    for (const rule of rules) {
      if (rule instanceof CSSFontFaceRule) {
        faces.push({
          family: families(rule.style.getPropertyValue('font-family'))[0],
          sources: [...rule.style.getPropertyValue('src').matchAll(/local\\(\\s*['"]?([^'")]+?)['"]?\\s*\\)/g)].map((m) => m[1]),
        });
      } else if (rule instanceof CSSStyleRule) {
        const text = rule.style.getPropertyValue('font-family') + ' ' + rule.style.getPropertyValue('font') + ' ' + rule.cssText;
        if (rule.style.getPropertyValue('font-family') && !rule.style.getPropertyValue('font-family').includes('var(')) {
          for (const name of families(rule.style.getPropertyValue('font-family'))) named.add(name);
        }
        for (const [, variable] of text.matchAll(/font[^;]*?var\\((--[\\w-]+)/g)) {
          for (const name of families(root.getPropertyValue(variable))) named.add(name);
        }
      }
      if (rule.cssRules) visit(rule.cssRules);
    }
  };
  for (const sheet of document.styleSheets) visit(sheet.cssRules);
  return { named: [...named], faces, linked: document.querySelectorAll('link[rel="stylesheet"]').length };`;

describe('access page fonts in the desktop shell', () => {
  let app;
  let fonts;
  before(async () => {
    app = await startApp();
    await app.session.waitFor('return document.readyState === "complete"', { what: 'the access page' });
    fonts = await app.session.execute(READ_FONTS);
  });
  after(async () => {
    await app?.close();
  });

  test('the page carries its style inline and names both its font lists', () => {
    assert.equal(fonts.linked, 0);
    for (const family of ['-apple-system', 'Georgia', 'sans-serif', 'serif']) assert.ok(fonts.named.includes(family), family);
  });

  test('every family the page names is a face of its own or a generic family', () => {
    const declared = new Set(fonts.faces.map((face) => face.family));
    const undeclared = fonts.named.filter((name) => !GENERIC.has(name) && !declared.has(name));
    assert.deepEqual(undeclared, [], 'families left to a system lookup');
  });

  test('each named face lists itself first, then its stand-ins', () => {
    // The system keywords name no face of their own.
    const named = fonts.faces.filter((face) => !SYSTEM_KEYWORDS.has(face.family));
    assert.ok(named.length > 0);
    for (const face of named) assert.equal(face.sources[0], face.family, JSON.stringify(face));
    for (const face of fonts.faces) assert.ok(face.sources.filter((source) => source !== face.family).length > 0, JSON.stringify(face));
  });

  test('each face is found on this machine by its first stand-in', async () => {
    const firstStandIns = [...new Set(fonts.faces.map((face) => face.sources.find((source) => source !== face.family)))];
    assert.ok(firstStandIns.length > 0);
    const found = await app.session.executeAsync(
      `const [names, done] = arguments;
       Promise.all(names.map((name) => new FontFace('probe ' + name, 'local("' + name + '")').load().then(() => [name, true], () => [name, false])))
         .then((results) => done(Object.fromEntries(results)));`,
      firstStandIns,
    );
    assert.deepEqual(found, Object.fromEntries(firstStandIns.map((name) => [name, true])));
  });

  test('the faces the page draws with are loaded, none failed', async () => {
    const statuses = await app.session.executeAsync(
      `const done = arguments[0];
       document.fonts.ready.then(() => done([...document.fonts].map((face) => face.family + ' ' + face.status)));`,
    );
    assert.ok(statuses.some((status) => status.endsWith(' loaded')), statuses.join(', '));
    assert.deepEqual(statuses.filter((status) => status.endsWith(' error')), []);
  });
});
