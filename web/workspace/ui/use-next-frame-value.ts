// A value that follows another one animation frame late, at most once per frame.
//
// WebKit's shared-memory renderer paints, for each frame, the bounding box of all that changed in
// it. Two boxes far apart that one event updates (the live panel's transcript and the meetings
// view's) then repaint everything between them; drawn in consecutive frames, each repaints itself.
//
// The frame's callback commits the value before the frame is drawn. Left to React's scheduler,
// the commit came in a task after that frame, and the engine drew one more frame for it.
import { useEffect, useState } from 'react';
import { flushSync } from 'react-dom';

export function useNextFrameValue<T>(value: T): T {
  const [shown, setShown] = useState(value);
  useEffect(() => {
    if (Object.is(shown, value)) return;
    // A newer value before the frame replaces this one: the frame shows the latest.
    const frame = requestAnimationFrame(() => flushSync(() => setShown(() => value)));
    return () => cancelAnimationFrame(frame);
  }, [value, shown]);
  return shown;
}
