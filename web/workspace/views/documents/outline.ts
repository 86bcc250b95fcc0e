// A document's outline as flat lines in reading order, each with its nesting depth.
import type { OutlineNode } from '../../../shared/api';

export interface OutlineLine {
  key: string;
  node: OutlineNode;
  depth: number;
}

// Iterative, so an outline nested arbitrarily deep cannot exhaust the call stack.
export function outlineLines(nodes: OutlineNode[]): OutlineLine[] {
  const lines: OutlineLine[] = [];
  const stack = nodes.map((node, index) => ({ node, depth: 0, key: String(index) })).reverse();
  for (let next = stack.pop(); next !== undefined; next = stack.pop()) {
    lines.push(next);
    const { node, depth, key } = next;
    for (let index = node.children.length - 1; index >= 0; index -= 1) {
      stack.push({ node: node.children[index]!, depth: depth + 1, key: `${key}.${index}` });
    }
  }
  return lines;
}
