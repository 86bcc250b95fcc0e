// Stand-in release server for the updater's tests: serves the files of one folder over plain
// HTTP on 127.0.0.1 and prints its port on the first line of standard output.
//   node server.mjs ROOT [--tls KEY_FILE CERT_FILE]
// With --tls it speaks https with that key and certificate instead.
// Every request is logged to standard error as "METHOD PATH STATUS". It stops on SIGTERM or when
// standard input closes, so a test that dies does not leave it behind.
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { resolve, sep } from 'node:path';

const root = resolve(process.argv[2] ?? '.');
const tls = process.argv[3] === '--tls'
  ? { key: readFileSync(process.argv[4]), cert: readFileSync(process.argv[5]) }
  : null;

const handle = async (request, response) => {
  const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
  const file = resolve(root, '.' + path);
  let status = 200;
  if (request.method !== 'GET' || !file.startsWith(root + sep)) {
    status = 404;
  } else {
    try {
      const body = await readFile(file);
      const type = file.endsWith('.json') ? 'application/json' : 'application/octet-stream';
      response.writeHead(200, { 'content-type': type, 'content-length': body.length });
      response.end(body);
    } catch {
      status = 404;
    }
  }
  if (status !== 200) {
    response.writeHead(status, { 'content-type': 'text/plain' });
    response.end('not found');
  }
  process.stderr.write(`${request.method} ${path} ${status}\n`);
};

const server = tls ? createHttpsServer(tls, handle) : createHttpServer(handle);

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});

const stop = () => server.close(() => process.exit(0));
process.on('SIGTERM', stop);
process.stdin.on('end', stop);
process.stdin.resume();
