// Keeps the page's files so that the page opens and runs with no network, one version at a
// time. tools/stamp_service_worker.py writes this script into the page's folder with the stamp
// below filled in: the version (a hash of every file of the page, both builds, and of this
// script) and each file's own hash. The browser installs a new worker whenever the stamp
// changes, that is whenever any file of the page changes.
//
// A page never runs with files of two versions:
// - install fetches the whole set and keeps it under the version's name only if every file's
//   hash is the stamp's (a server that changed in the meantime fails the install, and the
//   worker before stays);
// - a worker answers only from its own version's cache; a file missing there (storage cleared
//   while a page loads) comes from the network only if its hash is still this version's, else
//   the request fails and the page says that a part is missing;
// - a new worker waits while a page of the old one is open (the browser's rule), except that a
//   reload of the only such page hands over: the old worker lets the new one take over and
//   answers the reload with a page of none of the page's files that reloads once the new
//   worker controls it, which then serves it whole;
// - a worker that has taken over refuses the files to pages that were open before it (they
//   were loaded from the old set), and deletes the old caches;
// - a navigation that finds this version's cache incomplete (cleared, or evicted in part)
//   keeps the whole set again if the server still has it; else that page goes to the network
//   whole, and the worker unregisters itself: the page registers a fresh one, which installs
//   the server's version.
// Requests outside the set (the page as one file, for download) go to the network untouched.
'use strict';

/* STAMP */ const STAMP = {version: 'unstamped', isolate: false, files: {}};

const CACHE = `trajectory-${STAMP.version}`;
const SCOPE = new URL(self.registration.scope);
// Clients that existed when this worker took over: their files came from another version.
const older = new Set();

function fileName(url) {
  const parsed = new URL(url);
  if (parsed.origin !== SCOPE.origin || !parsed.pathname.startsWith(SCOPE.pathname))
    return null;
  const name = parsed.pathname.slice(SCOPE.pathname.length) || 'index.html';
  return Object.prototype.hasOwnProperty.call(STAMP.files, name) ? name : null;
}

async function sha256(response) {
  const digest = await crypto.subtle.digest('SHA-256', await response.arrayBuffer());
  return Array.from(new Uint8Array(digest), b => b.toString(16).padStart(2, '0')).join('');
}

// This version's bytes of a file from the network, or null. 'no-cache' asks the server again
// whatever the browser's HTTP cache holds, so an unchanged file costs a 304 only; a file the
// server calls unchanged but whose bytes are not this version's (its date says the same second)
// is fetched once more past the HTTP cache.
async function fetchVerified(name) {
  for (const mode of ['no-cache', 'reload']) {
    const response = await fetch(new URL(name, SCOPE), {cache: mode});
    if (!response.ok) return null;
    if (await sha256(response.clone()) === STAMP.files[name]) return response;
  }
  return null;
}

// Fetches the whole set and keeps it; false, with nothing kept, where the server no longer has
// this version or the storage is full.
async function keepWholeSet() {
  const names = Object.keys(STAMP.files);
  const responses = await Promise.all(names.map(name => fetchVerified(name).catch(() => null)));
  const stale = names.filter((name, i) => responses[i] === null);
  if (stale.length) {
    console.info(`Not kept: the server no longer has this version of ${stale.join(', ')}`);
    return false;
  }
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(names.map((name, i) => cache.put(new URL(name, SCOPE), responses[i])));
    return true;
  } catch (error) {  // storage full: leave no half set behind
    console.info(`Not kept: ${error.message}`);
    await caches.delete(CACHE);
    return false;
  }
}

self.addEventListener('install', event => {
  event.waitUntil(keepWholeSet().then(kept => {
    if (!kept) throw new Error('the page\'s files were not kept');
  }));
});

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const client of await self.clients.matchAll({includeUncontrolled: true, type: 'all'}))
      older.add(client.id);
    for (const name of await caches.keys())
      if (name.startsWith('trajectory-') && name !== CACHE) await caches.delete(name);
  })());
});

self.addEventListener('message', event => {
  if (event.data === 'take-over') self.skipWaiting();
});

// Every answer carries the two headers that make the page cross-origin isolated, as a server
// that sends them would: where the server sends none, the build with threads runs from the
// second visit on, as it does where the server sends them (Chromium and Firefox ESR; WebKit has
// no shared memory and stays with the build without). The worker isolates because the build
// without threads misses the goal for the page's pace (bench/README.md has the figures).
// A page in a frame of another site is never isolated, whatever its headers; the headers
// change nothing else for a page that loads nothing from another origin. Stamped with
// --no-isolation, the answers are as the server sent them.
function answer(response) {
  if (!STAMP.isolate || response.type === 'error') return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body,
                      {status: response.status, statusText: response.statusText, headers});
}

async function complete(cache) {
  const kept = await Promise.all(
      Object.keys(STAMP.files).map(name => cache.match(new URL(name, SCOPE))));
  return kept.every(Boolean);
}

// The answer to a reload while a new version waits: a page with none of the page's files,
// which reloads once the new worker is active (or has failed, and the old one goes on). The
// old worker cannot wait for the take-over itself: the browser lets the new one take over only
// once the old one has answered; and the page looks, rather than waiting for an event that may
// come before its script runs.
const HAND_OVER_PAGE = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Trajectory</title></head>
<body style="background: #000"><script>
const look = () => {
  navigator.serviceWorker.getRegistration().then((registration) => {
    if (!registration || (!registration.waiting && registration.active &&
                          registration.active.state === 'activated'))
      location.reload();
    else
      setTimeout(look, 50);
  });
};
look();
</script></body></html>
`;

// Pages this worker sent to the network whole, because it could not serve them its version.
const passed = new Set();

async function navigate(event, name) {
  const request = event.request;
  const waiting = self.registration.waiting;
  if (waiting && waiting.state === 'installed') {
    const windows = await self.clients.matchAll({type: 'window'});
    // Only the page being reloaded (or none) uses this version: no other page can be
    // caught half loaded when the new worker takes over.
    if (windows.length <= 1) {
      waiting.postMessage('take-over');
      return new Response(HAND_OVER_PAGE, {headers: {'Content-Type': 'text/html; charset=utf-8'}});
    }
  }
  const cache = await caches.open(CACHE);
  if (await complete(cache) || await keepWholeSet())
    return answer(await cache.match(new URL(name, SCOPE)));
  // Storage was cleared and the server has moved on (or is out of reach): this page comes from
  // the network whole, and the worker steps aside for a fresh one the page registers.
  if (event.resultingClientId) passed.add(event.resultingClientId);
  await caches.delete(CACHE);
  await self.registration.unregister();
  return fetch(request);
}

async function serve(request, name, clientId) {
  if (older.has(clientId)) return Response.error();
  const cache = await caches.open(CACHE);
  const kept = await cache.match(new URL(name, SCOPE));
  if (kept) return answer(kept);
  const fetched = await fetchVerified(name).catch(() => null);
  return fetched ? answer(fetched) : Response.error();
}

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const name = fileName(request.url);
  if (name === null) return;
  if (request.mode === 'navigate')
    event.respondWith(navigate(event, name));
  else if (!passed.has(event.clientId))
    event.respondWith(serve(request, name, event.clientId));
});
