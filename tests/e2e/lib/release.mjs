// The release stand-in (tests/service/release) over https, reached through its tunnelling proxy
// as the packed manifest's host, for the tests of the self-update.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The notes every published release carries.
export const RELEASE_NOTES = 'Correções do gravador de reuniões.';
const RELEASE_SERVER = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'service', 'release', 'server.mjs');

// The release stand-in over https with a certificate for the packed manifest's host, and its proxy.
export async function startReleaseServer(folder, { manifestUrl, secretKey }) {
  const host = new URL(manifestUrl).hostname;
  const key = path.join(folder, 'tls-key.pem');
  const certificate = path.join(folder, 'tls-certificate.pem');
  await run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', `/CN=${host}`,
    '-addext', `subjectAltName=DNS:${host}`, '-keyout', key, '-out', certificate]);
  const root = path.join(folder, 'release');
  await mkdir(root, { recursive: true });
  const child = spawn(process.execPath, [RELEASE_SERVER, root, '--tls', key, certificate, '--proxy'], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (chunk) => (log = (log + chunk).slice(-4096)));
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  await lines.next(); // the server's own port: only reached through the proxy
  const proxyPort = Number((await lines.next()).value);
  assert.ok(proxyPort > 0, `the release stand-in gave no proxy port: ${log}`);

  // Publishes `served` as the release's package, signed over `signed` with the given key; the
  // signature's trusted comment names the package's file and `signedAs`, the release it vouches for.
  const publish = async ({ version, served, signed = served, key: signingKey = secretKey, signedAs = version }) => {
    const packagePath = `/norvalesk/${version}/norvalesk`;
    const file = path.join(root, packagePath);
    await mkdir(path.dirname(file), { recursive: true });
    const signedFile = path.join(folder, `signed-${version}`);
    await writeFile(signedFile, signed);
    await run('minisign', ['-S', '-s', signingKey, '-m', signedFile, '-x', `${signedFile}.minisig`,
      '-t', `file:norvalesk version:${signedAs}`]);
    await writeFile(file, served);
    const signature = (await readFile(`${signedFile}.minisig`)).toString('base64');
    const manifest = {
      version,
      notes: RELEASE_NOTES,
      pub_date: '2026-12-15T12:00:00Z',
      platforms: { 'linux-x86_64': { url: new URL(packagePath, manifestUrl).href, signature } },
    };
    const manifestFile = path.join(root, new URL(manifestUrl).pathname);
    await mkdir(path.dirname(manifestFile), { recursive: true });
    await writeFile(manifestFile, JSON.stringify(manifest));
  };
  return {
    publish,
    env: {
      https_proxy: `http://127.0.0.1:${proxyPort}`,
      no_proxy: '127.0.0.1,localhost',
      NO_PROXY: '127.0.0.1,localhost',
      SSL_CERT_FILE: certificate,
    },
    stop: () => {
      child.stdin.end();
      child.kill('SIGTERM');
    },
  };
}

