// Opening libfluidsynth by name and finding its functions. The names are those of
// the library's own header, so the types are checked against it.
#include "audio/fluid_library.h"

#include <dlfcn.h>
#include <initializer_list>
#include <mutex>

namespace quarvel {
namespace {

// Set to true to see the synthesiser's messages while working on the music.
constexpr bool ShowSynthLog = false;

template <class Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

bool FindAll(void* library, FluidLibrary& f) {
    return Find(library, "fluid_set_log_function", f.fluid_set_log_function) &&
           Find(library, "new_fluid_settings", f.new_fluid_settings) &&
           Find(library, "delete_fluid_settings", f.delete_fluid_settings) &&
           Find(library, "fluid_settings_setint", f.fluid_settings_setint) &&
           Find(library, "fluid_settings_setnum", f.fluid_settings_setnum) &&
           Find(library, "fluid_settings_setstr", f.fluid_settings_setstr) &&
           Find(library, "fluid_settings_getnum", f.fluid_settings_getnum) &&
           Find(library, "fluid_settings_copystr", f.fluid_settings_copystr) &&
           Find(library, "new_fluid_synth", f.new_fluid_synth) &&
           Find(library, "delete_fluid_synth", f.delete_fluid_synth) &&
           Find(library, "fluid_synth_sfload", f.fluid_synth_sfload) &&
           Find(library, "fluid_synth_write_float", f.fluid_synth_write_float) &&
           Find(library, "new_fluid_player", f.new_fluid_player) &&
           Find(library, "delete_fluid_player", f.delete_fluid_player) &&
           Find(library, "fluid_player_add_mem", f.fluid_player_add_mem) &&
           Find(library, "fluid_player_set_loop", f.fluid_player_set_loop) &&
           Find(library, "fluid_player_play", f.fluid_player_play) &&
           Find(library, "fluid_player_stop", f.fluid_player_stop) &&
           Find(library, "fluid_player_get_current_tick", f.fluid_player_get_current_tick) &&
           Find(library, "new_fluid_audio_driver", f.new_fluid_audio_driver) &&
           Find(library, "delete_fluid_audio_driver", f.delete_fluid_audio_driver);
}

void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}

void IgnoreGlibMessage(const char* /*domain*/, int /*level*/, const char* /*message*/,
                       void* /*data*/) {}

// The synthesiser's libraries built on GLib (libinstpatch, which tries every file the
// soundfont loader refuses, among them) print their warnings through GLib's log.
void SilenceGlib() {
    using Handler = void (*)(const char*, int, const char*, void*);
    void* glib = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (glib == nullptr) {
        return;
    }
    if (auto* setHandler = reinterpret_cast<unsigned (*)(const char*, int, Handler, void*)>(
            ::dlsym(glib, "g_log_set_handler"))) {
        // Every level, fatal and recursive messages included (G_LOG_LEVEL_MASK and the flags).
        constexpr int AllLevels = ~0;
        for (const char* domain : {static_cast<const char*>(nullptr), "GLib", "GLib-GObject",
                                   "GLib-GIO", "GModule", "GThread", "libInstPatch"}) {
            setHandler(domain, AllLevels, IgnoreGlibMessage, nullptr);
        }
    }
    ::dlclose(glib);
}

// ALSA prints its errors itself unless given a handler; it is loaded already, as
// one of the synthesiser's own libraries.
void SilenceAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr) {
        return;
    }
    if (auto* setHandler =
            reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
        setHandler(IgnoreAlsaError);
    }
    ::dlclose(alsa);
}

struct Opened {
    std::mutex lock;
    void* handle = nullptr;
    FluidLibrary functions;
    const FluidLibrary* library = nullptr;
    bool tried = false;
};

// Never destroyed: the audio thread may still be finishing with it as the process ends.
Opened& TheLibrary() {
    static Opened* const opened = new Opened;
    return *opened;
}

const FluidLibrary* Load(Opened& opened) {
    // Local: nothing else in the process binds to its symbols, so that it can go again.
    opened.handle = ::dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
    FluidLibrary& functions = opened.functions;
    if (opened.handle == nullptr || !FindAll(opened.handle, functions)) {
        return nullptr;
    }
    if (!ShowSynthLog) {
        for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            functions.fluid_set_log_function(level, nullptr, nullptr);
        }
        SilenceAlsa();
        SilenceGlib();
    }
    return &functions;
}

} // namespace

const FluidLibrary* Fluid() {
    Opened& opened = TheLibrary();
    const std::lock_guard<std::mutex> hold(opened.lock);
    if (!opened.tried) {
        opened.tried = true;
        opened.library = Load(opened);
    }
    return opened.library;
}

void UnloadFluid() {
    Opened& opened = TheLibrary();
    const std::lock_guard<std::mutex> hold(opened.lock);
    opened.tried = true;
    opened.library = nullptr;
    if (opened.handle != nullptr) {
        ::dlclose(opened.handle);
        opened.handle = nullptr;
    }
}

} // namespace quarvel
