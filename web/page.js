// The background music: BGM.ogg decoded once and played as a seamless loop through
// Web Audio. A browser lets a page make sound only after the player's first key or
// click, so it starts then. Without the file, or where it cannot be decoded or
// played, the game is silent.
(function () {
  "use strict";
  const Context = window.AudioContext || window.webkitAudioContext;
  let context = null;
  let tune = null;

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

  function start() {
    window.removeEventListener("keydown", start, true);
    window.removeEventListener("pointerdown", start, true);
    prepare();
    if (context === null) {
      return;
    }
    context.resume().catch(() => {});
    tune.then((buffer) => {
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.loop = true;
      source.connect(context.destination);
      source.start();
    }, () => {});
  }

  // Making the first audio context of a browser can hold the page up for tens of
  // milliseconds: the tune is prepared once the game has drawn its first frame.
  function prepareAfterFirstFrame() {
    if (!window.PerformanceObserver) {
      setTimeout(prepare, 500);
      return;
    }
    const observer = new PerformanceObserver((marks) => {
      if (marks.getEntriesByName("quarvel-first-frame").length > 0) {
        observer.disconnect();
        setTimeout(prepare, 0);
      }
    });
    observer.observe({ type: "mark", buffered: true });
  }

  if (Context) {
    window.addEventListener("keydown", start, true);
    window.addEventListener("pointerdown", start, true);
    prepareAfterFirstFrame();
  }
})();
