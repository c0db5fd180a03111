/*
 * Finds the tune, opens it on the MCI sequencer and keeps it looping without a thread or timer.
 * StartMusic stores the device number in musicDevice and hands over to Play, which asks for a
 * message to the window at the end; OnMusicNotify answers that message by rewinding and calling
 * Play again. A failed Play sets musicDevice back to 0, which also ends the loop.
 */
#include "win32/music.h"

#include <mmsystem.h>
#include <system_error>

namespace quarvel {
namespace {

// The open device, 0 while there is none; it lasts until the process ends.
MCIDEVICEID musicDevice = 0;

// The error_code overload keeps a failure from throwing; the empty path returned instead is passed
// over by FindMusicFile.
std::filesystem::path CurrentFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : folder;
}

std::filesystem::path ProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        // A result equal to the buffer size means the name was cut off, so only a smaller one is
        // accepted. Otherwise the buffer doubles, 260 to 520 to 1040 characters, and the call is
        // repeated.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

bool IsFile(const std::filesystem::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    // The attribute test turns away a folder that happens to be named like the tune.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

DWORD Play(HWND notifyWindow) {
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(notifyWindow);
    // Without MCI_WAIT the command returns while the music is still playing, so an error here
    // means that playing could not start.
    const DWORD error =
        ::mciSendCommandW(musicDevice, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    if (error != 0) {
        ::mciSendCommandW(musicDevice, MCI_CLOSE, 0, 0);
        musicDevice = 0;
    }
    return error;
}

} // namespace

std::filesystem::path FindMusicFile(const std::filesystem::path& currentFolder,
                                    const std::filesystem::path& programFolder) {
    for (const std::filesystem::path& folder : {currentFolder, programFolder}) {
        if (!folder.empty() && IsFile(folder / L"BGM.mid")) {
            return folder / L"BGM.mid";
        }
    }
    return {};
}

DWORD StartMusic(HWND notifyWindow) {
    const std::filesystem::path tune = FindMusicFile(CurrentFolder(), ProgramFolder());
    if (tune.empty()) {
        return MCIERR_FILE_NOT_FOUND;
    }
    MCI_OPEN_PARMSW open{};
    open.lpstrDeviceType = L"sequencer";
    open.lpstrElementName = tune.c_str();
    const DWORD error = ::mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                                          reinterpret_cast<DWORD_PTR>(&open));
    if (error != 0) {
        return error;
    }
    // Stored before Play, which addresses the device through this variable.
    musicDevice = open.wDeviceID;
    return Play(notifyWindow);
}

void OnMusicNotify(HWND notifyWindow, WPARAM flags, LPARAM device) {
    // Other flags, such as an aborted or superseded play, must not restart the tune, nor may a
    // message from a device other than the open one.
    if (flags != MCI_NOTIFY_SUCCESSFUL || musicDevice == 0 ||
        static_cast<MCIDEVICEID>(device) != musicDevice) {
        return;
    }
    ::mciSendCommandW(musicDevice, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, 0);
    Play(notifyWindow);
}

} // namespace quarvel
