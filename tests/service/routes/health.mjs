// The unauthenticated health probe, with a status and a delay a test can set (`health` in the state).
export async function healthAnswer(state) {
  const { status = 200, delayMs = 0 } = state.health ?? {};
  if (Number.isFinite(delayMs) && delayMs > 0) await new Promise((resolve) => setTimeout(resolve, delayMs));
  return status >= 200 && status < 300 ? { status, body: { status: 'ok' } } : { status, body: { code: 'unhealthy', message: 'service unhealthy' } };
}
