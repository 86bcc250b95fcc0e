// A value that follows another one animation frame late, at most once per frame.
//
// WebKit's shared-memory renderer paints, for each frame, the bounding box of all that changed in
// it. Two boxes far apart that one event updates (the live panel's transcript and the meetings
// view's) then repaint everything between them; drawn in consecutive frames, each repaints itself.
import { useEffect, useState } from 'react';

export function useNextFrameValue<T>(value: T): T {
  const [shown, setShown] = useState(value);
  useEffect(() => {
    if (Object.is(shown, value)) return;
    // A newer value before the frame replaces this one: the frame shows the latest.
    const frame = requestAnimationFrame(() => setShown(() => value));
    return () => cancelAnimationFrame(frame);
  }, [value, shown]);
  return shown;
}
