// Builds every page into one folder: first the workspace on its own, so its bundle
// holds everything it imports, then the four small pages, which share their chunks.
//   npm run build [-- --outDir DIR]     (or NORVALESK_WEB_OUT_DIR=DIR)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { build } from 'vite';

const root = path.dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({ options: { outDir: { type: 'string' } }, strict: true });
const requested = values.outDir ?? process.env.NORVALESK_WEB_OUT_DIR;
// npm runs scripts in the package folder; a relative folder means the caller's.
const outDir = requested ? path.resolve(process.env.INIT_CWD ?? process.cwd(), requested) : path.join(root, 'dist');

const pageSets = [
  { name: 'workspace', pages: ['index.html'] },
  { name: 'small pages', pages: ['login.html', 'onboarding.html', 'gate.html', 'overlay.html'] },
];

for (const [index, set] of pageSets.entries()) {
  const first = index === 0;
  console.log(`building ${set.name} into ${outDir}`);
  await build({
    configFile: path.join(root, 'vite.config.ts'),
    build: {
      outDir,
      emptyOutDir: first,
      copyPublicDir: first,
      rolldownOptions: {
        input: Object.fromEntries(set.pages.map((page) => [path.basename(page, '.html'), path.join(root, page)])),
      },
    },
  });
}
