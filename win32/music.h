// The background music: "BGM.mid" through the MCI MIDI sequencer, started once and
// played again from the start each time the sequencer reports that it has finished.
#pragma once

#include <filesystem>
#include <windows.h>

namespace quarvel {

// "BGM.mid" in `currentFolder`, else beside the program in `programFolder`; empty
// when neither holds it.
std::filesystem::path FindMusicFile(const std::filesystem::path& currentFolder,
                                    const std::filesystem::path& programFolder);

// Opens the sequencer with the tune and plays it; `notifyWindow` gets MM_MCINOTIFY
// when playing ends. The MCI error of the first command that failed, or 0 when the
// music plays. A failed play closes the device again.
DWORD StartMusic(HWND notifyWindow);

// For MM_MCINOTIFY: a tune that played to its end starts again from the start.
void OnMusicNotify(HWND notifyWindow, WPARAM flags, LPARAM device);

} // namespace quarvel
