// A small stand-in for the host: serves the test pages on 127.0.0.1 and
// 127.0.0.2, port 7461, answers /api/session for the splash page, and writes
// what the pages report under var/reports/ of its working folder, beside
// requests.log, one line per request (method, address, Origin, Referer).
import { createServer } from 'node:http';
import { appendFileSync, mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const reports = join(process.cwd(), 'var', 'reports');
mkdirSync(reports, { recursive: true });
// STANDIN_LISTEN_AFTER_MS holds the application's setup hook in its wait, on
// the first start only: a host the desk page restarts listens at once.
const listenAfter = existsSync(join(reports, 'host.json')) ? 0 : Number(process.env.STANDIN_LISTEN_AFTER_MS ?? 0);
writeFileSync(join(reports, 'host.json'), JSON.stringify({ pid: process.pid, glass: process.env.TALVERN_GLASS ?? null }));

let held = 0;
const cors = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };

function handle(req, res) {
  const url = new URL(req.url, 'http://x');
  appendFileSync(
    join(reports, 'requests.log'),
    JSON.stringify({ method: req.method, host: req.headers.host, url: req.url, origin: req.headers.origin ?? null,
      referer: req.headers.referer ?? null }) + '\n');
  if (req.method === 'OPTIONS') {
    res.writeHead(204, { ...cors, 'Access-Control-Allow-Headers': 'Content-Type', 'Access-Control-Allow-Methods': 'GET, POST' });
    return res.end();
  }
  // The splash page asks <desk>/api/session.
  if (url.pathname.endsWith('/api/session')) {
    res.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
    return res.end('{"user":null}');
  }
  if (req.method === 'POST' && url.pathname.startsWith('/report/')) {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      const name = url.pathname.slice('/report/'.length).replace(/[^a-z0-9-]/gi, '');
      writeFileSync(join(reports, name + '.json'), body);
      res.writeHead(204, cors);
      res.end();
    });
    return;
  }
  // /held/<page> is answered only once the test has written
  // pages/release.json; /held-status tells how many such requests came.
  if (url.pathname === '/held-status') {
    res.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
    return res.end(JSON.stringify({ held }));
  }
  if (url.pathname.startsWith('/held/')) {
    held += 1;
    const page = url.pathname.slice('/held/'.length).replace(/[^a-z0-9.-]/gi, '');
    const answer = () => {
      if (!existsSync(join(here, 'pages', 'release.json'))) return setTimeout(answer, 50);
      res.writeHead(200, { ...cors, 'Content-Type': 'text/html; charset=utf-8' });
      res.end(readFileSync(join(here, 'pages', page)));
    };
    return answer();
  }
  if (url.pathname === '/redirect') {
    res.writeHead(307, { ...cors, Location: url.searchParams.get('to') });
    return res.end();
  }
  // A desk saved as http://host:port/<page> opens as <page>/, served <page>.html.
  let page = url.pathname === '/' ? 'desk.html' : url.pathname.slice(1).replace(/[^a-z0-9.-]/gi, '');
  if (url.pathname !== '/' && url.pathname.endsWith('/')) page += '.html';
  const file = join(here, 'pages', page);
  if (page.endsWith('.json') || page.endsWith('.html')) {
    if (existsSync(file)) {
      res.writeHead(200, { ...cors, 'Content-Type': page.endsWith('.json') ? 'application/json' : 'text/html; charset=utf-8' });
      return res.end(readFileSync(file));
    }
  }
  res.writeHead(404, cors);
  res.end('not found');
}

const hosts = process.env.STANDIN_HOSTS ? process.env.STANDIN_HOSTS.split(',') : ['127.0.0.1', '127.0.0.2'];
setTimeout(() => {
  for (const host of hosts) createServer(handle).listen(7461, host);
}, listenAfter);
