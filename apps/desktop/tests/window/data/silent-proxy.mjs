// A proxy on 127.0.0.1 that takes every connection and never answers: a feed
// that does not answer. Writes its port to the file named first and appends a
// line to the file named second for each connection.
import { createServer } from 'node:net';
import { appendFileSync, writeFileSync } from 'node:fs';

const [portFile, logFile] = process.argv.slice(2);
const held = [];
const server = createServer((socket) => {
  held.push(socket);
  socket.on('error', () => {});
  appendFileSync(logFile, 'accepted\n');
});
server.listen(0, '127.0.0.1', () => writeFileSync(portFile, String(server.address().port)));
