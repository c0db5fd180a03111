// The music is the browser's Web Audio, reached through a few lines of JavaScript.
#include "web/music.h"

#include <emscripten.h>

namespace quarvel {
namespace {

// clang-format off
EM_JS(void, ListenForTheFirstGesture, (), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
        return;
    }
    const gestures = ["keydown", "pointerdown", "pointerup"];
    let context = null;
    let tune = null;
    let playing = false;

    const prepare = () => {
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
    };
    const play = (buffer) => {
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.loop = true;
        source.connect(context.destination);
        source.start();
    };
    let start = null;
    const stopListening = () => {
        for (const gesture of gestures) {
            window.removeEventListener(gesture, start, true);
        }
    };
    // A key or a mouse button lets the page sound as it goes down, a finger or a pen
    // only as it is lifted: each is tried until one does.
    start = () => {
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
    };
    for (const gesture of gestures) {
        window.addEventListener(gesture, start, true);
    }
    // Making a browser's first audio context can hold the page up for tens of
    // milliseconds: it waits until the game has drawn its first frame.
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
    observer.observe({type: "mark", buffered: true});
});
// clang-format on

} // namespace

void StartMusic() {
    ListenForTheFirstGesture();
}

} // namespace quarvel
