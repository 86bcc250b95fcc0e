// The lines of the last answer's paragraph as the engine drew them: its text, cut where a
// character starts lower than the ones before. Runs in the page (Playwright's evaluate, or a
// WebDriver script through its source).
export function lastAnswerLines() {
  const cards = document.querySelectorAll('main article');
  const paragraph = cards[cards.length - 1]?.querySelector('p');
  if (!paragraph) return [];
  /** @type {string[]} */
  const lines = [];
  let line = null;
  let top = Number.NEGATIVE_INFINITY;
  const range = document.createRange();
  const walker = document.createTreeWalker(paragraph, NodeFilter.SHOW_TEXT);
  const next = () => /** @type {Text | null} */ (walker.nextNode());
  for (let node = next(); node !== null; node = next()) {
    for (let i = 0; i < node.length; i++) {
      const char = node.data.charAt(i);
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const box = range.getBoundingClientRect();
      const drawn = !/\s/.test(char) && box.height > 0;
      if (drawn && box.top > top + box.height / 2) {
        if (line !== null) lines.push(line);
        line = '';
      }
      if (line === null) continue;
      line += char;
      if (drawn) top = Math.max(top, box.top);
    }
  }
  if (line !== null) lines.push(line);
  return lines.map((line) => line.trim());
}

/** How many blocks of finished lines the last answer's paragraph is drawn in (0: one paragraph). */
export function lastAnswerLineBlocks() {
  const cards = document.querySelectorAll('main article');
  return cards[cards.length - 1]?.querySelector('p')?.querySelectorAll(':scope > span').length ?? 0;
}

/** A long paragraph of words, some in bold or italic, as streamed tokens. */
export function longParagraphTokens(count = 420) {
  const words = ['contestação', 'da', 'sentença', 'intimação', 'e', 'juntada'];
  return Array.from({ length: count }, (_, i) => `${i % 17 === 5 ? `**prazo${i}**` : i % 23 === 9 ? `*recurso${i}*` : words[i % words.length]} `);
}
