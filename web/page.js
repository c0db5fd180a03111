// The background music: BGM.ogg decoded once and played as a seamless loop through
// Web Audio. A browser lets a page make sound only after the player's first key, click
// or tap, so it starts then. Without the file, or where it cannot be decoded or played,
// the game is silent. And the page's files kept for play without a network.
(function () {
  "use strict";
  const Context = window.AudioContext || window.webkitAudioContext;
  const gestures = ["keydown", "pointerdown", "pointerup"];
  let context = null;
  let tune = null;
  let playing = false;

  function prepare() {
    if (context !== null) {
      return;
    }
    try {
      context = new Context();
    } catch (error) {
      return;
    }
    tune = fetch("BGM.ogg")
      .then((response) => {
        if (!response.ok) {
          throw new Error("BGM.ogg: " + response.status);
        }
        return response.arrayBuffer();
      })
      .then((bytes) => context.decodeAudioData(bytes));
    tune.catch(() => {});
  }

  function stopListening() {
    for (const gesture of gestures) {
      window.removeEventListener(gesture, start, true);
    }
  }

  function play(buffer) {
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.loop = true;
    source.connect(context.destination);
    source.start();
  }

  // A key or a mouse button lets the page sound as it goes down, a finger or a pen
  // only as it is lifted: each is tried until one does.
  function start() {
    if (navigator.userActivation && !navigator.userActivation.isActive) {
      return;
    }
    prepare();
    if (context === null) {
      stopListening();
      return;
    }
    context.resume().then(() => {
      if (playing || context.state !== "running") {
        return;
      }
      playing = true;
      stopListening();
      tune.then(play, () => {});
    }, () => {});
  }

  // The page's files are kept by a service worker, so that the page opens without a
  // network once it has been opened. A new release's worker is told to take over once
  // this page has its whole module: the next opening is the new release.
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

  // Making the first audio context of a browser can hold the page up for tens of
  // milliseconds, and the service worker's download competes with the module's: both
  // wait until the game has drawn its first frame.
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

  if (Context) {
    for (const gesture of gestures) {
      window.addEventListener(gesture, start, true);
    }
  }
  afterFirstFrame(() => {
    if (Context) {
      prepare();
    }
    keepForOffline();
  });
})();
