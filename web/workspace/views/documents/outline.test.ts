import { describe, expect, it } from 'vitest';
import type { OutlineNode } from '../../../shared/api';
import { outlineLines } from './outline';

const node = (label: string, children: OutlineNode[] = []): OutlineNode => ({ label, path: `/${label}`, children });

describe('outlineLines', () => {
  it.each([
    ['an empty outline', [], []],
    ['siblings', [node('A'), node('B')], ['A:0', 'B:0']],
    [
      'children below their parent, before the next sibling',
      [node('1', [node('1.1', [node('1.1.1')]), node('1.2')]), node('2')],
      ['1:0', '1.1:1', '1.1.1:2', '1.2:1', '2:0'],
    ],
  ])('%s', (_case, nodes, lines) => {
    expect(outlineLines(nodes).map((line) => `${line.node.label}:${line.depth}`)).toEqual(lines);
  });

  it('gives every line a distinct key even when labels repeat', () => {
    const keys = outlineLines([node('X', [node('X')]), node('X')]).map((line) => line.key);
    expect(new Set(keys).size).toBe(3);
  });
});
