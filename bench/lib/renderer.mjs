// Which compositing path a benchmark measures. The program picks one itself (shared memory only where
// no GPU render node exists), the bare window always takes the engine's default, and scripts/test-env
// pins one for every program it starts. So each benchmark names the renderer it runs and passes it
// to every program it starts, and two programs compared are never on different paths.
import { hasRenderNode } from '../../tests/e2e/lib/render-node.mjs';

const VARIABLE = 'WEBKIT_DISABLE_DMABUF_RENDERER';

export const RENDERERS = Object.freeze({
  // The web process paints into shared memory, on its main thread.
  shm: { env: { [VARIABLE]: '1' }, what: `shared-memory renderer (${VARIABLE}=1)` },
  // Painting and compositing on the web process's worker threads, through GL: the GPU's where there
  // is one, Mesa's software GL where there is none.
  dmabuf: { env: { [VARIABLE]: '0' }, what: `DMA-BUF renderer (${VARIABLE}=0, ${hasRenderNode() ? 'GPU' : 'software GL'})` },
});

// The one the program itself takes on this machine.
export const PROGRAMS_CHOICE = hasRenderNode() ? 'dmabuf' : 'shm';

// The renderers named by a --renderer option, "both" for each in turn where `both` allows it; exits on a
// wrong name.
export function chosenRenderers(option, { both = true } = {}) {
  const chosen = both && option === 'both' ? ['dmabuf', 'shm'] : [option];
  if (!chosen.every((name) => Object.hasOwn(RENDERERS, name))) {
    console.error(`--renderer is ${Object.keys(RENDERERS).join(' or ')}${both ? ' or both' : ''}, not ${option}`);
    process.exit(2);
  }
  return chosen;
}

// The environment for a program started on renderer `name`.
export const rendererEnv = (name, env = process.env) => ({ ...env, ...RENDERERS[name].env });
