// The synthesiser library, opened when the music first needs it rather than when
// the program starts: it brings in the sound system's libraries, whose loading would
// otherwise delay the game's first frame.
#pragma once

#include <fluidsynth.h>

namespace quarvel {

struct FluidLibrary {
    decltype(&::fluid_set_log_function) fluid_set_log_function = nullptr;
    decltype(&::new_fluid_settings) new_fluid_settings = nullptr;
    decltype(&::delete_fluid_settings) delete_fluid_settings = nullptr;
    decltype(&::fluid_settings_setint) fluid_settings_setint = nullptr;
    decltype(&::fluid_settings_setnum) fluid_settings_setnum = nullptr;
    decltype(&::fluid_settings_setstr) fluid_settings_setstr = nullptr;
    decltype(&::fluid_settings_getnum) fluid_settings_getnum = nullptr;
    decltype(&::fluid_settings_copystr) fluid_settings_copystr = nullptr;
    decltype(&::new_fluid_synth) new_fluid_synth = nullptr;
    decltype(&::delete_fluid_synth) delete_fluid_synth = nullptr;
    decltype(&::fluid_synth_sfload) fluid_synth_sfload = nullptr;
    decltype(&::fluid_synth_write_float) fluid_synth_write_float = nullptr;
    decltype(&::new_fluid_player) new_fluid_player = nullptr;
    decltype(&::delete_fluid_player) delete_fluid_player = nullptr;
    decltype(&::fluid_player_add_mem) fluid_player_add_mem = nullptr;
    decltype(&::fluid_player_set_loop) fluid_player_set_loop = nullptr;
    decltype(&::fluid_player_play) fluid_player_play = nullptr;
    decltype(&::fluid_player_stop) fluid_player_stop = nullptr;
    decltype(&::fluid_player_get_current_tick) fluid_player_get_current_tick = nullptr;
    decltype(&::new_fluid_audio_driver) new_fluid_audio_driver = nullptr;
    decltype(&::delete_fluid_audio_driver) delete_fluid_audio_driver = nullptr;
};

// The library with every function found, its messages silenced together with the
// sound system's own; null when it is not installed, or once unloaded. Loaded once,
// by the first call.
const FluidLibrary* Fluid();

// Unloads the library, and the libraries that only it brought in, for the rest of the
// process: a repeating tune needs the synthesiser only until its pass is kept, and its
// libraries are some megabytes of the game's memory. Call once nothing made with the
// library is left and nothing holds its functions; Fluid() is null from then on.
void UnloadFluid();

} // namespace quarvel
