// Stand-in model hub for the speech-model downloader's tests and benchmark: the listing and
// resolve endpoints of one repository snapshot, serving generated files, with faults on demand.
//   node hub.mjs CONFIG_JSON [--tls KEY_FILE CERT_FILE]
// Plain HTTP on 127.0.0.1; with --tls a second, https listener serves the same routes.
// First stdout line: {"port":N,"tlsPort":M|null}. Then one JSON command per stdin line, each
// answered by one JSON line on stdout (see README.md). It stops on SIGTERM or when stdin closes.
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { createHash, randomFillSync } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';

const config = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const tls = process.argv[3] === '--tls'
  ? { key: readFileSync(process.argv[4]), cert: readFileSync(process.argv[5]) }
  : null;

const repo = config.repo;
const revision = config.revision;

// Random content generated once, or a file's bytes when the config names a `source`; the true
// digest is told by the "files" command.
const files = new Map();
for (const configured of config.files ?? []) {
  let bytes;
  let spec = configured;
  if (configured.source !== undefined) {
    bytes = readFileSync(configured.source);
    spec = { ...configured, size: bytes.length };
  } else {
    bytes = Buffer.allocUnsafe(spec.size);
    for (let offset = 0; offset < bytes.length; offset += 1 << 26)
      randomFillSync(bytes, offset, Math.min(1 << 26, bytes.length - offset));
  }
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  files.set(spec.path, { spec, bytes, sha256 });
}

let faults = [...(config.faults ?? [])];
let requests = [];
const ports = { port: null, tlsPort: null };

const gitOid = (text) => createHash('sha1').update(text).digest('hex');

function listing() {
  const entries = [];
  for (const { spec, sha256 } of files.values()) {
    const size = spec.listedSize ?? spec.size;
    const entry = { type: 'file', oid: gitOid(spec.path), size, path: spec.path };
    if (spec.lfs !== false) {
      entry.lfs = { oid: spec.listedSha256 ?? sha256, size, pointerSize: 134 };
      if (spec.sizeOnlyInLfs) delete entry.size;
    }
    entries.push(entry);
  }
  return [...entries, ...(config.extraEntries ?? [])];
}

// The first fault that matches the request, counted down when it has "times".
function takeFault(route, path) {
  const index = faults.findIndex((fault) => fault.route === route && (fault.path === undefined || fault.path === path));
  if (index < 0) return null;
  const fault = faults[index];
  if (fault.times !== undefined && --fault.times <= 0) faults.splice(index, 1);
  return fault;
}

const expand = (location) =>
  location.replaceAll('{self}', `http://127.0.0.1:${ports.port}`).replaceAll('{tls}', `https://127.0.0.1:${ports.tlsPort}`);

function parseRange(header, size) {
  const match = /^bytes=(\d+)-$/.exec(header ?? '');
  if (!match) return null;
  return Number(match[1]);
}

// Sends bytes[start..] as the answer, shaped by the fault.
function sendFile(request, response, file, fault, log) {
  const { bytes } = file;
  let start = 0;
  let status = 200;
  const range = fault?.kind === 'ignoreRange' ? null : parseRange(request.headers.range, bytes.length);
  if (range !== null) {
    if (range >= bytes.length) {
      log.status = 416;
      response.writeHead(416, { 'content-range': `bytes */${bytes.length}`, 'content-length': 0 });
      response.end();
      return;
    }
    start = fault?.kind === 'wrongRangeStart' ? 0 : range;
    status = 206;
  }
  let body = bytes.subarray(start);
  if (fault?.kind === 'extraBytes') body = Buffer.concat([body, Buffer.alloc(fault.bytes ?? 1)]);
  if (fault?.kind === 'truncate') body = body.subarray(0, fault.bytes);
  const headers = { 'content-type': 'application/octet-stream', 'content-length': body.length, 'accept-ranges': 'bytes' };
  if (status === 206) headers['content-range'] = `bytes ${start}-${bytes.length - 1}/${bytes.length}`;
  log.status = status;
  response.writeHead(status, headers);
  if (fault?.kind === 'cut') {
    // Promises the whole body, sends part of it and drops the connection.
    response.write(body.subarray(0, fault.afterBytes), () => response.socket.destroy());
    return;
  }
  if (fault?.kind === 'slow') {
    const chunk = fault.chunkBytes ?? 65536;
    let offset = 0;
    const next = () => {
      if (response.destroyed) return;
      if (offset >= body.length) return void response.end();
      response.write(body.subarray(offset, offset + chunk));
      offset += chunk;
      setTimeout(next, fault.delayMs ?? 50);
    };
    next();
    return;
  }
  response.end(body);
}

function handle(request, response) {
  const url = new URL(request.url, 'http://127.0.0.1');
  const log = { method: request.method, path: url.pathname, range: request.headers.range ?? null, status: 0 };
  requests.push(log);
  const answer = (status, body, type = 'text/plain') => {
    log.status = status;
    response.writeHead(status, { 'content-type': type, 'content-length': Buffer.byteLength(body) });
    response.end(body);
  };

  const listingPath = `/api/models/${repo}/tree/${revision}`;
  const resolvePrefix = `/${repo}/resolve/${revision}/`;
  let route = null;
  let path = null;
  let pathname;
  try {
    pathname = decodeURIComponent(url.pathname);
  } catch {
    return answer(400, 'bad escape');
  }
  if (request.method !== 'GET') return answer(405, 'method not allowed');
  if (url.pathname === listingPath) route = 'listing';
  else if (pathname.startsWith(resolvePrefix)) [route, path] = ['file', pathname.slice(resolvePrefix.length)];
  else if (pathname.startsWith('/cdn/')) [route, path] = ['cdn', pathname.slice('/cdn/'.length)];
  else if (pathname.startsWith('/loop/')) route = 'loop';
  else return answer(404, 'Entry not found');

  if (route === 'loop') {
    log.status = 302;
    response.writeHead(302, { location: `/loop/${Number(pathname.slice(6)) + 1}`, 'content-length': 0 });
    return void response.end();
  }
  const fault = takeFault(route, path);
  if (fault?.kind === 'status') return answer(fault.status, fault.body ?? `fault ${fault.status}`);
  if (fault?.kind === 'redirect') {
    log.status = fault.status ?? 302;
    response.writeHead(log.status, { location: expand(fault.location), 'content-length': 0 });
    return void response.end();
  }
  if (fault?.kind === 'drop') return void request.socket.destroy();
  if (route === 'listing') {
    if (fault?.kind === 'body') return answer(200, Buffer.from(fault.body, fault.encoding ?? 'utf8'), 'application/json');
    return answer(200, JSON.stringify(listing()), 'application/json');
  }
  const file = files.get(path);
  if (!file) return answer(404, 'Entry not found');
  sendFile(request, response, file, fault, log);
}

function run(command) {
  switch (command.op) {
    case 'requests': return { requests };
    case 'clear': requests = []; return { ok: true };
    case 'fault': faults.push(command.fault); return { ok: true };
    case 'reset': faults = []; requests = []; return { ok: true };
    case 'files':
      return { files: [...files.values()].map(({ spec, sha256 }) => ({ path: spec.path, size: spec.size, sha256 })) };
    default: return { error: `unknown op ${command.op}` };
  }
}

const server = createHttpServer(handle);
const tlsServer = tls ? createHttpsServer(tls, handle) : null;
const listen = (target) => new Promise((done) => target.listen(0, '127.0.0.1', () => done(target.address().port)));

ports.port = await listen(server);
if (tlsServer) ports.tlsPort = await listen(tlsServer);
process.stdout.write(`${JSON.stringify(ports)}\n`);

const lines = createInterface({ input: process.stdin });
lines.on('line', (line) => {
  if (!line.trim()) return;
  let reply;
  try {
    reply = run(JSON.parse(line));
  } catch (error) {
    reply = { error: String(error) };
  }
  process.stdout.write(`${JSON.stringify(reply)}\n`);
});
const stop = () => process.exit(0);
lines.on('close', stop);
process.on('SIGTERM', stop);
