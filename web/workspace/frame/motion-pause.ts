// Continuous motions (halo, ambient field, status pulse) pause while the window is hidden or
// minimised: the root carries data-hidden, which the theme's effects read. Nobody sees them then,
// and each step would still render the window again.
export function pauseMotionWhileHidden(doc: Document = document): () => void {
  const root = doc.documentElement;
  const follow = () => root.toggleAttribute('data-hidden', doc.visibilityState === 'hidden');
  follow();
  doc.addEventListener('visibilitychange', follow);
  return () => {
    doc.removeEventListener('visibilitychange', follow);
    root.removeAttribute('data-hidden');
  };
}
