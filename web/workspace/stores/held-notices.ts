// Notices that belong to a turn whose acknowledgement has not been applied yet. While a new
// question is on its way, notices for conversations this page does not know are held; while a
// follow-up is on its way, those of its conversation are. Once the acknowledgement has been
// applied, whatever its outcome, they run in arrival order (a notice of a conversation that is
// still unknown then drops itself, as any other).

type Apply = () => void;

// Enough for the start of any answer; beyond it the oldest go (they would be dropped anyway).
const LIMIT = 512;

export interface HeldNotices {
  /** True when the notice was held (it runs later, or never). */
  hold(conversationId: string, apply: Apply, isKnown: (conversationId: string) => boolean): boolean;
  /** A new question is being sent; call the result once its acknowledgement is applied. */
  expectNewConversation(): () => void;
  /** A follow-up of `conversationId` is being sent; call the result once its acknowledgement is applied. */
  expectTurnOf(conversationId: string): () => void;
}

export function createHeldNotices(): HeldNotices {
  let newQuestions = 0;
  const followUps = new Map<string, number>();
  let queue: Array<{ conversationId: string; apply: Apply }> = [];

  // Runs, in arrival order, what is no longer waiting for any acknowledgement.
  const flush = () => {
    const ready = queue.filter((item) => !followUps.has(item.conversationId) && newQuestions === 0);
    queue = queue.filter((item) => !ready.includes(item));
    for (const item of ready) item.apply();
  };

  return {
    hold(conversationId, apply, isKnown) {
      const waiting = followUps.has(conversationId) || (newQuestions > 0 && !isKnown(conversationId));
      if (!waiting) return false;
      queue.push({ conversationId, apply });
      if (queue.length > LIMIT) queue.shift();
      return true;
    },

    expectNewConversation() {
      newQuestions += 1;
      let done = false;
      return () => {
        if (done) return;
        done = true;
        newQuestions -= 1;
        flush();
      };
    },

    expectTurnOf(conversationId) {
      followUps.set(conversationId, (followUps.get(conversationId) ?? 0) + 1);
      let done = false;
      return () => {
        if (done) return;
        done = true;
        const left = (followUps.get(conversationId) ?? 1) - 1;
        if (left > 0) followUps.set(conversationId, left);
        else followUps.delete(conversationId);
        flush();
      };
    },
  };
}
