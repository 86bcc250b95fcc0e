// Milliseconds since a start time, ticking every second while `running`.
import { useEffect, useState } from 'react';

export function useElapsed(startedAt: string | null, running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  if (startedAt === null) return 0;
  const start = Date.parse(startedAt);
  return Number.isNaN(start) ? 0 : now - start;
}
