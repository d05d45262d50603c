// HTTPS server on 127.0.0.1 for the updater's tests. Usage: node update-test-server.mjs KEY CERT ROUTES LOG
// Prints the port. ROUTES is re-read for every request: {"/path?query": {status, body, bodyFile, repeat,
// times, headers, location, hang, rate}}. `rate` sends the body at that many bytes a second, under a
// Content-Length of its whole size. Every request is appended to LOG as one JSON line, and so is a response
// whose connection the client closed before the end ({path, aborted: true}). Ends when stdin closes.
import fs from 'node:fs';
import https from 'node:https';

const [keyFile, certFile, routesFile, logFile] = process.argv.slice(2);
const log = (entry) => fs.appendFileSync(logFile, JSON.stringify(entry) + '\n');
const server = https.createServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) }, (req, res) => {
  log({ path: req.url, headers: req.headers });
  res.on('close', () => {
    if (!res.writableFinished) log({ path: req.url, aborted: true });
  });
  let routes = {};
  try {
    routes = JSON.parse(fs.readFileSync(routesFile, 'utf8'));
  } catch {}
  const route = routes[req.url];
  if (!route) {
    res.writeHead(404, { 'content-type': 'text/plain' });
    res.end('not found');
    return;
  }
  if (route.hang) return; // never answers: the client's time-out has to end it
  let body = route.bodyFile ? fs.readFileSync(route.bodyFile) : Buffer.from(route.body ?? '');
  if (route.repeat) body = Buffer.concat([Buffer.from(route.repeat.repeat(route.times ?? 1)), body]);
  const headers = { 'content-type': 'application/octet-stream', ...(route.headers ?? {}) };
  if (route.location) headers.location = route.location;
  if (!route.rate) {
    res.writeHead(route.status ?? 200, headers);
    res.end(body);
    return;
  }
  res.writeHead(route.status ?? 200, { ...headers, 'content-length': body.length });
  let sent = 0;
  const trickle = setInterval(() => {
    const piece = body.subarray(sent, sent + Math.max(1, Math.round(route.rate / 10)));
    sent += piece.length;
    if (sent >= body.length) {
      clearInterval(trickle);
      res.end(piece);
    } else {
      res.write(piece);
    }
  }, 100);
  res.on('close', () => clearInterval(trickle));
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
