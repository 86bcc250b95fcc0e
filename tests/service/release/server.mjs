// Stand-in release server for the updater's tests: serves the files of one folder over plain
// HTTP on 127.0.0.1 and prints its port on the first line of standard output.
//   node server.mjs ROOT [--tls KEY_FILE CERT_FILE [--proxy]]
// With --tls it speaks https with that key and certificate instead. With --proxy it also runs a
// plain HTTP proxy on 127.0.0.1 that tunnels every CONNECT, whatever host it names, to this
// server, and prints the proxy's port on the second line: a program pointed at it through
// https_proxy reaches its packed https address here, with a certificate made for that host.
// Every request is logged to standard error as "METHOD PATH STATUS". It stops on SIGTERM or when
// standard input closes, so a test that dies does not leave it behind.
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { connect as connectTcp } from 'node:net';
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

const tunnelling = tls !== null && process.argv[6] === '--proxy';
const proxy = tunnelling ? createHttpServer((request, response) => response.writeHead(405).end()) : null;
const tunnels = new Set();
proxy?.on('connect', (request, client, head) => {
  const upstream = connectTcp(server.address().port, '127.0.0.1', () => {
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  const drop = () => {
    upstream.destroy();
    client.destroy();
  };
  tunnels.add(client);
  client.on('close', () => tunnels.delete(client));
  upstream.on('error', drop);
  client.on('error', drop);
  process.stderr.write(`CONNECT ${request.url}\n`);
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
  proxy?.listen(0, '127.0.0.1', () => process.stdout.write(`${proxy.address().port}\n`));
});

const stop = () => {
  proxy?.close();
  server.close(() => process.exit(0));
  // Tunnels and kept-alive connections would hold close() open.
  for (const tunnel of tunnels) tunnel.destroy();
  server.closeAllConnections?.();
};
process.on('SIGTERM', stop);
process.stdin.on('end', stop);
process.stdin.resume();
