// Cuts an answer that is still streaming into its finished blocks and the one being written, so
// only the last block is parsed again as tokens arrive. A cut is made only at a blank line
// outside a fenced block that is followed by a line starting a new top-level block (not an
// indented continuation, not the next item of a list); the finished answer is parsed whole.
// A line that fails to start one keeps the rest of the answer in the last block, parsed again
// whole for every token: the rule must not refuse what Markdown itself starts anew.
const FENCE = /^ {0,3}(```|~~~)/;
const LIST_ITEM = /^([-*+]|\d{1,9}[.)])\s/;
const LIST_MARKER = /^( {0,3})([-*+]|\d{1,9}[.)])(?=\s|$)/;
// One to three spaces before a paragraph, heading or quote change nothing in Markdown.
const SHALLOW_INDENT = /^ {1,3}\S/;

/** The least indent at which a line after a blank line still continues a list item of `lines`. */
function listContentIndent(lines: readonly string[]): number {
  let least = Infinity;
  for (const line of lines) {
    const marker = LIST_MARKER.exec(line);
    // At least one space follows a marker; counting only that one refuses a cut in doubt.
    if (marker !== null) least = Math.min(least, marker[1]!.length + marker[2]!.length + 1);
  }
  return least;
}

function startsTopLevelBlock(next: string, current: readonly string[]): boolean {
  if (LIST_ITEM.test(next.trimStart())) return false;
  if (/^\S/.test(next)) return true;
  return SHALLOW_INDENT.test(next) && next.length - next.trimStart().length < listContentIndent(current);
}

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
      next !== undefined && startsTopLevelBlock(next, current);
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
