import { describe, expect, it } from 'vitest';
import { createHeldNotices } from './held-notices';

describe('notices ahead of their acknowledgement', () => {
  it('while a new question is on its way, unknown conversations wait and known ones pass', () => {
    const held = createHeldNotices();
    const ran: string[] = [];
    const known = new Set(['old']);
    const isKnown = (id: string) => known.has(id);
    const release = held.expectNewConversation();
    expect(held.hold('new', () => ran.push('new 0'), isKnown)).toBe(true);
    expect(held.hold('old', () => ran.push('old'), isKnown)).toBe(false);
    expect(held.hold('new', () => ran.push('new 1'), isKnown)).toBe(true);
    known.add('new');
    release();
    release();
    expect(ran).toEqual(['new 0', 'new 1']);
    expect(held.hold('other', () => ran.push('other'), isKnown)).toBe(false);
  });

  it("a follow-up's conversation waits until the last of its sends is applied", () => {
    const held = createHeldNotices();
    const ran: string[] = [];
    const first = held.expectTurnOf('c');
    const second = held.expectTurnOf('c');
    held.hold('c', () => ran.push('token'), () => true);
    first();
    expect(ran).toEqual([]);
    second();
    expect(ran).toEqual(['token']);
  });
});
