// The page's service worker: it keeps the page's files in a cache named after their
// content, and answers from there, so that the page opens without a network once it
// has been opened. The build fills in the cache's version and the files (the page's
// folder, "./", is index.html).
"use strict";

// One cache per copy of the page: another copy on the same site keeps its own.
const PREFIX = "quarvel " + self.registration.scope + " ";
const CACHE = PREFIX + "@QUARVEL_CONTENT_HASH@";
const FILES = [@QUARVEL_CACHED_FILES@];

self.addEventListener("install", (event) => {
  // Past the browser's HTTP cache: the copies must be this release's.
  const requests = FILES.map((file) => new Request(file, { cache: "reload" }));
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(requests)));
});

// The page tells a new release's worker to take over once it has all it needs of the
// old one; until then the old one answers it.
self.addEventListener("message", (event) => {
  if (event.data === "take over") {
    self.skipWaiting();
  }
});

self.addEventListener("activate", (event) => {
  const old = caches.keys().then((names) =>
    Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name))));
  event.waitUntil(old);
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") {
    return;
  }
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request))
    .then((kept) => kept || fetch(event.request)));
});
