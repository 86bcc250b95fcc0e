// Cuts an answer that is still streaming into its finished blocks and the one being written, so
// only the last block is parsed again as tokens arrive. A cut is made only at a blank line
// outside a fenced block that is followed by a line starting a new top-level block (not an
// indented continuation, not the next item of a list); the finished answer is parsed whole.
const FENCE = /^ {0,3}(```|~~~)/;
const LIST_ITEM = /^([-*+]|\d{1,9}[.)])\s/;

export function markdownBlocks(text: string): string[] {
  const lines = text.split('\n');
  const blocks: string[] = [];
  let current: string[] = [];
  let fenced = false;
  for (const [index, line] of lines.entries()) {
    if (FENCE.test(line)) fenced = !fenced;
    const next = lines[index + 1];
    const cut =
      !fenced && line.trim() === '' && current.some((held) => held.trim() !== '') &&
      next !== undefined && /^\S/.test(next) && !LIST_ITEM.test(next);
    if (cut) {
      blocks.push(current.join('\n'));
      current = [];
      continue;
    }
    current.push(line);
  }
  blocks.push(current.join('\n'));
  return blocks;
}
