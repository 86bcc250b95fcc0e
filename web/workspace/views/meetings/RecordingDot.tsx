// The pulsing red dot of a running recording. Each frame of an animation costs the page's main
// thread a few milliseconds (the whole window is rendered again), so the pulse keeps its range and
// period but moves its opacity in eight steps a second instead of at every frame.
const STEPPED = { animationTimingFunction: 'steps(8, jump-none)' } as const;

export function RecordingDot() {
  return <span aria-hidden className="size-2 shrink-0 animate-pulse rounded-full bg-red-500" style={STEPPED} />;
}
