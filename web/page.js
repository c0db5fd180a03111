// The page's files kept for play without a network: a service worker holds them, so
// that the page opens without a network once it has been opened. A new release's worker
// is told to take over once this page has its whole module: the next opening is the new
// release.
(function () {
  "use strict";

  function keepForOffline() {
    if (!navigator.serviceWorker) {
      return;
    }
    const takeOverOnceInstalled = (worker) => {
      if (worker === null) {
        return;
      }
      const tell = () => {
        if (worker.state === "installed") {
          worker.postMessage("take over");
        }
      };
      worker.addEventListener("statechange", tell);
      tell();
    };
    navigator.serviceWorker.register("service_worker.js").then((registration) => {
      takeOverOnceInstalled(registration.installing);
      takeOverOnceInstalled(registration.waiting);
      registration.addEventListener("updatefound", () => {
        takeOverOnceInstalled(registration.installing);
      });
    }, () => {});
  }

  // The worker's download competes with the module's: it waits until the game has
  // drawn its first frame.
  function afterFirstFrame(then) {
    if (!window.PerformanceObserver) {
      setTimeout(then, 500);
      return;
    }
    const observer = new PerformanceObserver((marks) => {
      if (marks.getEntriesByName("quarvel-first-frame").length > 0) {
        observer.disconnect();
        setTimeout(then, 0);
      }
    });
    observer.observe({ type: "mark", buffered: true });
  }

  afterFirstFrame(keepForOffline);
})();
