// Which requests started from this view are still in flight, so their controls stay disabled
// until the answer (no double re-indexing, no second browser tab); a disabled control is what
// keeps a second request for the same id from starting.
import { useCallback, useRef, useState } from 'react';

export function usePending() {
  const running = useRef(new Set<string>());
  const [pending, setPending] = useState<ReadonlySet<string>>(() => new Set());
  const run = useCallback((id: string, request: () => unknown) => {
    running.current.add(id);
    setPending(new Set(running.current));
    const done = () => {
      running.current.delete(id);
      setPending(new Set(running.current));
    };
    let answer: unknown;
    try {
      answer = request();
    } catch (error) {
      done();
      throw error;
    }
    // The store reports its own failures; here only the end of the request matters.
    Promise.resolve(answer).then(done, done);
  }, []);
  return { pending, run };
}
