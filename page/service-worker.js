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
// - a worker answers only from its own version's cache; a file missing there (storage cleared)
//   comes from the network only if its hash is still this version's, else the request fails
//   and the page says that a part is missing;
// - a new worker waits while a page of the old one is open (the browser's rule), except that a
//   reload of the only such page hands over: the old worker lets the new one take over and
//   answers the reload with a redirect to itself, which the new worker then serves whole;
// - a worker that has taken over refuses the files to pages that were open before it (they
//   were loaded from the old set), and deletes the old caches;
// - a navigation that finds this version's cache incomplete (cleared, or evicted in part)
//   goes to the network for the whole page, and the worker unregisters itself: the page
//   registers a fresh one, which installs the server's version.
// Requests outside the set (the page as one file, for download) go to the network untouched.
'use strict';

/* STAMP */ const STAMP = {version: 'unstamped', isolate: false, files: {}};

const CACHE = 'trajectory-' + STAMP.version;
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
// whatever the browser's HTTP cache holds; an unchanged file costs a 304 only.
async function fetchVerified(name) {
  const response = await fetch(new URL(name, SCOPE), {cache: 'no-cache'});
  if (!response.ok || await sha256(response.clone()) !== STAMP.files[name]) return null;
  return response;
}

self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const names = Object.keys(STAMP.files);
    const responses = await Promise.all(names.map(fetchVerified));
    const stale = names.filter((name, i) => responses[i] === null);
    if (stale.length)
      throw new Error('the server no longer has this version of ' + stale.join(', '));
    const cache = await caches.open(CACHE);
    try {
      await Promise.all(names.map((name, i) => cache.put(new URL(name, SCOPE), responses[i])));
    } catch (error) {  // storage full: leave no half set behind
      await caches.delete(CACHE);
      throw error;
    }
  })());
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

// With isolation on, every answer carries the two headers that make the page cross-origin
// isolated, as a server that sends them would.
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

// Lets the waiting worker take over and waits until it has; false after a few seconds.
function handOver(waiting) {
  return new Promise(resolve => {
    const timer = setTimeout(() => resolve(false), 5000);
    waiting.addEventListener('statechange', () => {
      if (waiting.state === 'activated') {
        clearTimeout(timer);
        resolve(true);
      }
    });
    waiting.postMessage('take-over');
  });
}

async function navigate(request, name) {
  const waiting = self.registration.waiting;
  if (waiting) {
    const windows = await self.clients.matchAll({type: 'window'});
    // Only the page being reloaded (or none) uses this version: no other page can be
    // caught half loaded when the new worker takes over.
    if (windows.length <= 1 && await handOver(waiting)) return Response.redirect(request.url, 302);
  }
  const cache = await caches.open(CACHE);
  if (!(await complete(cache))) {
    await caches.delete(CACHE);
    await self.registration.unregister();
    return fetch(request);
  }
  return answer(await cache.match(new URL(name, SCOPE)));
}

async function serve(request, name, clientId) {
  if (older.has(clientId)) return Response.error();
  const cache = await caches.open(CACHE);
  const kept = await cache.match(new URL(name, SCOPE));
  if (kept) return answer(kept);
  const fetched = await fetchVerified(name).catch(() => null);
  if (!fetched) return Response.error();
  try {
    await cache.put(new URL(name, SCOPE), fetched.clone());
  } catch (error) {  // storage full: the file is served all the same
  }
  return answer(fetched);
}

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const name = fileName(request.url);
  if (name === null) return;
  if (request.mode === 'navigate')
    event.respondWith(navigate(request, name));
  else
    event.respondWith(serve(request, name, event.clientId));
});
