// A throw-away certificate authority and a server certificate for 127.0.0.1, made with the
// openssl command, for wss tests: point the client's SSL_CERT_FILE at `caFile`.
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

const openssl = (args, cwd) => promisify(execFile)('openssl', args, { cwd });
const EC_KEY = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];

/** @returns {Promise<{ caFile: string, key: string, cert: string }>} key and cert in PEM */
export async function makeTestCa(folder, { name = 'Norvalesk test CA', addresses = ['127.0.0.1'], dnsNames = ['localhost'] } = {}) {
  await mkdir(folder, { recursive: true });
  await openssl(['req', '-x509', ...EC_KEY, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', `/CN=${name}`,
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], folder);
  await openssl(['req', ...EC_KEY, '-keyout', 'server.key', '-out', 'server.csr', '-subj', `/CN=${addresses[0]}`], folder);
  const names = [...addresses.map((address) => `IP:${address}`), ...dnsNames.map((dns) => `DNS:${dns}`)].join(',');
  await writeFile(path.join(folder, 'server.ext'),
    `subjectAltName=${names}\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n`);
  await openssl(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-set_serial', `0x${randomBytes(8).toString('hex')}`,
    '-days', '2', '-out', 'server.pem', '-extfile', 'server.ext'], folder);
  return {
    caFile: path.join(folder, 'ca.pem'),
    key: await readFile(path.join(folder, 'server.key'), 'utf8'),
    cert: await readFile(path.join(folder, 'server.pem'), 'utf8'),
  };
}
