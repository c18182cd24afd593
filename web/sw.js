// The page's service worker: after one visit the page runs offline. Every file of the page is kept
// in a cache named for this build of it; while the network answers, the page comes from the
// network (so an updated page is never shown stale), and from the cache only when it does not.
// A new build's worker takes over at once and drops the caches of the builds before it.
'use strict';
var kCache = 'kwoapp-@KWO_SITE_VERSION@';
var kFiles = [@KWO_SITE_FILES@];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(kCache).then(function (cache) {
    // Fresh from the server, not from the browser's HTTP cache.
    return cache.addAll(kFiles.map(function (f) { return new Request(f, { cache: 'reload' }); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('kwoapp-') === 0 && name !== kCache;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).catch(function () {
    return caches.open(kCache).then(function (cache) {
      return cache.match(request, { ignoreSearch: true }).then(function (kept) {
        if (kept) return kept;
        // The page itself, however its address names it.
        if (request.mode === 'navigate') return cache.match('./');
        return Promise.reject(new Error('offline, and not kept: ' + request.url));
      });
    });
  }));
});
