// Builds the pages into a scratch folder and checks what the shell will serve.
import { execFile } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const run = promisify(execFile);
const webRoot = path.dirname(fileURLToPath(import.meta.url));
const PAGES = ['index.html', 'login.html', 'onboarding.html', 'gate.html', 'overlay.html'] as const;
const HASHED_ASSET = /^[A-Za-z0-9._-]+-[A-Za-z0-9_-]{8}\.(js|mjs|css|woff2)$/;

let scratch: string;
let outDir: string;

function buildInto(dir: string, env: NodeJS.ProcessEnv = {}) {
  return run(process.execPath, ['build.mjs', '--outDir', dir], {
    cwd: webRoot,
    env: { ...process.env, API_BASE_URL: '', ...env },
  });
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

async function page(name: string): Promise<Document> {
  return parse(await readFile(path.join(outDir, name), 'utf8'));
}

async function assetText(url: string): Promise<string> {
  expect(url.startsWith('/assets/')).toBe(true);
  return readFile(path.join(outDir, url), 'utf8');
}

// Chunks a script loads before it runs (static imports and re-exports), not the lazy ones.
function staticImports(code: string): string[] {
  const found = new Set<string>();
  for (const pattern of [/\bfrom\s*["']\.\/([^"']+)["']/g, /\bimport\s*["']\.\/([^"']+)["']/g]) {
    for (const match of code.matchAll(pattern)) found.add(`/assets/${match[1]}`);
  }
  return [...found];
}

async function staticClosure(entry: string): Promise<Set<string>> {
  const seen = new Set<string>();
  const pending = [entry];
  while (pending.length > 0) {
    const next = pending.pop()!;
    if (seen.has(next)) continue;
    seen.add(next);
    pending.push(...staticImports(await assetText(next)));
  }
  return seen;
}

function moduleScript(doc: Document): string {
  const scripts = [...doc.querySelectorAll('script')];
  expect(scripts).toHaveLength(1);
  expect(scripts[0]?.getAttribute('type')).toBe('module');
  return scripts[0]?.getAttribute('src') ?? '';
}

beforeAll(async () => {
  scratch = await mkdtemp(path.join(tmpdir(), 'norvalesk-web-'));
  outDir = path.join(scratch, 'dist');
  await buildInto(outDir);
}, 120_000);

afterAll(async () => {
  await rm(scratch, { recursive: true, force: true });
});

describe('built pages', () => {
  it('puts the five pages at the root and only hashed files under /assets/', async () => {
    const rootFiles = (await readdir(outDir)).filter((name) => name !== 'assets');
    expect(rootFiles.filter((name) => name.endsWith('.html')).sort()).toEqual([...PAGES].sort());
    for (const name of await readdir(path.join(outDir, 'assets'))) expect(name).toMatch(HASHED_ASSET);
  });

  it.each(PAGES)('%s is a document of its own with one module script and no inline script', async (name) => {
    const doc = await page(name);
    expect(doc.documentElement.getAttribute('lang')).toBe('pt-BR');
    expect(doc.querySelector('meta[charset]')?.getAttribute('charset')?.toLowerCase()).toBe('utf-8');
    expect(doc.querySelector('meta[name="viewport"]')?.getAttribute('content')).toMatch(/width=device-width.*initial-scale=1/);
    expect(doc.title).toMatch(/^Norvalesk/);
    expect(moduleScript(doc)).toMatch(/^\/assets\/[^/]+\.js$/);
    for (const element of doc.querySelectorAll('*')) {
      const handlers = [...element.attributes].filter((attribute) => attribute.name.startsWith('on'));
      expect(handlers.map((attribute) => attribute.name)).toEqual([]);
    }
    for (const link of doc.querySelectorAll('link[href]')) {
      const href = link.getAttribute('href') ?? '';
      expect(href.startsWith('/')).toBe(true);
      if (href.startsWith('/assets/')) await expect(assetText(href)).resolves.toBeTypeOf('string');
    }
  });

  it('gives the workspace page its skeleton', async () => {
    const doc = await page('index.html');
    expect(doc.title).toBe('Norvalesk');
    expect(doc.querySelector('link[rel="icon"]')?.getAttribute('href')).toBe('/norvalesk-mark.png');
    expect(doc.querySelector('meta[name="color-scheme"]')?.getAttribute('content')).toBe('light dark');
    const style = (doc.querySelector('head style')?.textContent ?? '').replace(/\s+/g, '');
    expect(style).toMatch(/^html,body\{/);
    for (const rule of ['margin:0', 'height:100%', 'background:#101116']) expect(style).toContain(rule);
    expect(moduleScript(doc)).toMatch(/^\/assets\/index-[A-Za-z0-9_-]{8}\.js$/);
    expect(doc.querySelector('link[rel="stylesheet"]')?.getAttribute('href')).toMatch(/^\/assets\/index-[A-Za-z0-9_-]{8}\.css$/);
    expect([...doc.body.children].map((child) => child.outerHTML)).toEqual(['<div id="root"></div>']);
  });

  it('keeps the workspace bundle apart from the chunks of the small pages', async () => {
    const workspace = await staticClosure(moduleScript(await page('index.html')));
    expect([...workspace]).toHaveLength(1);
    for (const name of PAGES.slice(1)) {
      const closure = await staticClosure(moduleScript(await page(name)));
      for (const chunk of closure) expect(workspace.has(chunk)).toBe(false);
    }
  });

  it('ships the Inter typeface with the workspace style sheet only', async () => {
    const fonts = (await readdir(path.join(outDir, 'assets'))).filter((name) => name.endsWith('.woff2'));
    expect(fonts).toHaveLength(7);
    const css = await assetText((await page('index.html')).querySelector('link[rel="stylesheet"]')?.getAttribute('href') ?? '');
    for (const font of fonts) expect(css).toContain(`/assets/${font}`);
    for (const name of PAGES.slice(1)) {
      for (const link of (await page(name)).querySelectorAll('link[rel="stylesheet"]')) {
        expect(await assetText(link.getAttribute('href') ?? '')).not.toContain('woff2');
      }
    }
  });

  it('puts the access page\'s style inside it and builds no sheet that no page links', async () => {
    const login = await page('login.html');
    expect(login.querySelectorAll('link[rel="stylesheet"]')).toHaveLength(0);
    const inline = [...login.querySelectorAll('head style')].map((style) => style.textContent ?? '').join('');
    for (const part of ['--sans:', '--serif:', '@font-face', '.access-layout']) expect(inline).toContain(part);
    const linked = new Set<string>();
    for (const name of PAGES) {
      for (const link of (await page(name)).querySelectorAll('link[rel="stylesheet"]')) linked.add(link.getAttribute('href') ?? '');
    }
    // The wizard still links the sheet it shares with the access page.
    const wizardSheets = [...(await page('onboarding.html')).querySelectorAll('link[rel="stylesheet"]')];
    const wizardCss = await Promise.all(wizardSheets.map((link) => assetText(link.getAttribute('href') ?? '')));
    expect(wizardCss.join('')).toContain('--sans:');
    const sheets = (await readdir(path.join(outDir, 'assets'))).filter((name) => name.endsWith('.css'));
    expect(sheets.filter((name) => !linked.has(`/assets/${name}`))).toEqual([]);
  });
});

describe('build-time service address', () => {
  it('refuses a clear-text address to another machine', async () => {
    await expect(buildInto(path.join(scratch, 'refused'), { API_BASE_URL: 'http://api.example.com' })).rejects.toMatchObject({
      stderr: expect.stringContaining('is not a usable service address'),
    });
  }, 60_000);
});
