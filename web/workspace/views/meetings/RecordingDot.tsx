// The pulsing red dot of a running recording (the theme's status pulse, stepped there).
export function RecordingDot() {
  return <span aria-hidden className="size-2 shrink-0 status-pulse rounded-full bg-red-500" />;
}
