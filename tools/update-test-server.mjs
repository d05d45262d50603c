// HTTPS server on 127.0.0.1 for the updater's tests. Usage: node update-test-server.mjs KEY CERT ROUTES LOG
// Prints the port. ROUTES is re-read for every request: {"/path?query": {status, body, bodyFile, repeat,
// times, headers, location, hang}}. Every request is appended to LOG as one JSON line. Ends when stdin closes.
import fs from 'node:fs';
import https from 'node:https';

const [keyFile, certFile, routesFile, logFile] = process.argv.slice(2);
const server = https.createServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile) }, (req, res) => {
  fs.appendFileSync(logFile, JSON.stringify({ path: req.url, headers: req.headers }) + '\n');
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
  res.writeHead(route.status ?? 200, headers);
  res.end(body);
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
