// What a page shows over time, states shorter than a WebDriver round trip included.

/**
 * Keeps, in the page, each distinct value `probe` (a function body) takes as the DOM changes;
 * the function returned reads them back, oldest first.
 */
export async function recordFrames(session, probe) {
  await session.execute(`
    const probe = () => { ${probe} };
    const frames = [];
    const take = () => { const frame = JSON.stringify(probe() ?? null); if (frames.at(-1) !== frame) frames.push(frame); };
    window.__recorder?.disconnect();
    window.__recorder = new MutationObserver(take);
    window.__recorder.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    window.__frames = frames;
    take();`);
  return async () => (await session.execute('return window.__frames')).map((frame) => JSON.parse(frame));
}
