// The lines of the last answer's paragraph as the engine drew them: its text, cut where a
// character starts lower than the ones before. Runs in the page (Playwright's evaluate, or a
// WebDriver script through its source).
export function lastAnswerLines() {
  const cards = document.querySelectorAll('main article');
  const paragraph = cards[cards.length - 1]?.querySelector('p');
  if (!paragraph) return [];
  const lines = [];
  let top = Number.NEGATIVE_INFINITY;
  const range = document.createRange();
  const walker = document.createTreeWalker(paragraph, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    for (let i = 0; i < node.length; i++) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const box = range.getBoundingClientRect();
      if (/\s/.test(node.data[i]) || box.height === 0) {
        if (lines.length > 0) lines[lines.length - 1] += node.data[i];
        continue;
      }
      if (box.top > top + box.height / 2) lines.push('');
      top = Math.max(top, box.top);
      lines[lines.length - 1] += node.data[i];
    }
  }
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
