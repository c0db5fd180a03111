// A stand-in for winmm.dll, for the tests only: the MIDI sequencer that Wine lacks on a
// machine without a MIDI device. Placed beside quarvel.exe and loaded in place of
// Windows' own with WINEDLLOVERRIDES=winmm=n, it answers the program's MCI commands
// and writes each of them to a log, one line of tab-separated fields:
//   call  message=MCI_PLAY  device=1  flags=MCI_NOTIFY  callback=...  result=0
// The test asks for the end of the tune by appending a line to a file that a thread
// here polls; it then posts MM_MCINOTIFY to the window of the last notifying command:
//   successful | aborted | superseded | failure  [device]
// Set by the test in the environment:
//   QUARVEL_WINMM_LOG    the log file (a Windows path)
//   QUARVEL_WINMM_ENDS   the file of requested ends (a Windows path)
//   QUARVEL_WINMM_FAIL   "open" or "play": that command fails, as without a device
#include <set>
#include <sstream>
#include <string>
#include <windows.h>

// Declares the MCI functions as this DLL's own rather than imported.
#define _WINMM_
#include <mmsystem.h>

#include "tests/support/narrow_text.h"

namespace {

using quarvel::testing::Narrow;

CRITICAL_SECTION guard;
HANDLE logFile = INVALID_HANDLE_VALUE;
std::wstring endsFile;
std::wstring failing;
std::set<MCIDEVICEID> openDevices;
MCIDEVICEID nextDevice = 1;
HWND notifyWindow = nullptr;
MCIDEVICEID notifyDevice = 0;
HANDLE endsThread = nullptr;

std::wstring Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(value, length) : std::wstring();
}

// Written whole, so that a line is never torn by the other thread.
void WriteLine(const std::string& line) {
    if (logFile == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(logFile, text.data(), DWORD(text.size()), &written, nullptr);
}

struct Name {
    DWORD bit;
    const char* name;
};

std::string MessageName(UINT message) {
    static const struct {
        UINT message;
        const char* name;
    } names[] = {{MCI_OPEN, "MCI_OPEN"},     {MCI_CLOSE, "MCI_CLOSE"},   {MCI_PLAY, "MCI_PLAY"},
                 {MCI_SEEK, "MCI_SEEK"},     {MCI_STOP, "MCI_STOP"},     {MCI_PAUSE, "MCI_PAUSE"},
                 {MCI_RESUME, "MCI_RESUME"}, {MCI_STATUS, "MCI_STATUS"}, {MCI_SET, "MCI_SET"}};
    for (const auto& known : names) {
        if (known.message == message) {
            return known.name;
        }
    }
    std::ostringstream text;
    text << "0x" << std::hex << message;
    return text.str();
}

// The flags by name, the message's own ones first; bits without a name in hex.
std::string FlagNames(UINT message, DWORD flags) {
    static const Name common[] = {{MCI_NOTIFY, "MCI_NOTIFY"},
                                  {MCI_WAIT, "MCI_WAIT"},
                                  {MCI_FROM, "MCI_FROM"},
                                  {MCI_TO, "MCI_TO"}};
    static const Name open[] = {
        {MCI_OPEN_SHAREABLE, "MCI_OPEN_SHAREABLE"}, {MCI_OPEN_ELEMENT, "MCI_OPEN_ELEMENT"},
        {MCI_OPEN_ALIAS, "MCI_OPEN_ALIAS"},         {MCI_OPEN_ELEMENT_ID, "MCI_OPEN_ELEMENT_ID"},
        {MCI_OPEN_TYPE_ID, "MCI_OPEN_TYPE_ID"},     {MCI_OPEN_TYPE, "MCI_OPEN_TYPE"}};
    static const Name seek[] = {{MCI_SEEK_TO_START, "MCI_SEEK_TO_START"},
                                {MCI_SEEK_TO_END, "MCI_SEEK_TO_END"}};
    std::string text;
    DWORD rest = flags;
    auto add = [&](const Name* names, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if ((rest & names[i].bit) != 0) {
                text += (text.empty() ? "" : "|") + std::string(names[i].name);
                rest &= ~names[i].bit;
            }
        }
    };
    if (message == MCI_OPEN) {
        add(open, std::size(open));
    } else if (message == MCI_SEEK) {
        add(seek, std::size(seek));
    }
    add(common, std::size(common));
    if (rest != 0) {
        std::ostringstream bits;
        bits << "0x" << std::hex << rest;
        text += (text.empty() ? "" : "|") + bits.str();
    }
    return text.empty() ? "0" : text;
}

std::string WindowFields(HWND window) {
    wchar_t name[256] = {};
    wchar_t title[256] = {};
    ::GetClassNameW(window, name, 256);
    ::InternalGetWindowText(window, title, 256);
    std::ostringstream text;
    text << "\tcallback=0x" << std::hex << reinterpret_cast<UINT_PTR>(window)
         << "\tcallback.class=" << Narrow(name) << "\tcallback.title=" << Narrow(title);
    return text.str();
}

// Answers a command as a sequencer would; what the command names goes into `fields`.
DWORD Answer(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parms,
             std::string& fields) {
    if (message == MCI_OPEN) {
        if (parms == 0) {
            return MCIERR_NULL_PARAMETER_BLOCK;
        }
        auto* open = reinterpret_cast<MCI_OPEN_PARMSW*>(parms);
        if ((flags & MCI_OPEN_TYPE) != 0 && (flags & MCI_OPEN_TYPE_ID) == 0) {
            fields += "\ttype=" + Narrow(open->lpstrDeviceType ? open->lpstrDeviceType : L"");
        }
        if ((flags & MCI_OPEN_ELEMENT) != 0 && (flags & MCI_OPEN_ELEMENT_ID) == 0) {
            fields += "\telement=" + Narrow(open->lpstrElementName ? open->lpstrElementName : L"");
        }
        if (failing == L"open") {
            return MCIERR_CANNOT_LOAD_DRIVER;
        }
        open->wDeviceID = nextDevice++;
        openDevices.insert(open->wDeviceID);
        fields += "\topened=" + std::to_string(open->wDeviceID);
        return 0;
    }
    if (openDevices.count(device) == 0) {
        return MCIERR_INVALID_DEVICE_ID;
    }
    if (message == MCI_PLAY && parms != 0) {
        const auto* play = reinterpret_cast<MCI_PLAY_PARMS*>(parms);
        if ((flags & MCI_FROM) != 0) {
            fields += "\tfrom=" + std::to_string(play->dwFrom);
        }
        if ((flags & MCI_TO) != 0) {
            fields += "\tto=" + std::to_string(play->dwTo);
        }
    }
    if (message == MCI_SEEK && parms != 0 && (flags & MCI_TO) != 0) {
        fields += "\tto=" + std::to_string(reinterpret_cast<MCI_SEEK_PARMS*>(parms)->dwTo);
    }
    if (message == MCI_PLAY && failing == L"play") {
        return MCIERR_HARDWARE;
    }
    if (message == MCI_CLOSE) {
        openDevices.erase(device);
    }
    return 0;
}

// The requested ends, one a line: the flag's name and, optionally, the device to name.
void PostEnd(const std::string& line) {
    std::istringstream words(line);
    std::string flag;
    unsigned device = 0;
    words >> flag;
    const bool named = static_cast<bool>(words >> device);
    static const struct {
        const char* word;
        WPARAM flag;
        const char* name;
    } ends[] = {{"successful", MCI_NOTIFY_SUCCESSFUL, "MCI_NOTIFY_SUCCESSFUL"},
                {"aborted", MCI_NOTIFY_ABORTED, "MCI_NOTIFY_ABORTED"},
                {"superseded", MCI_NOTIFY_SUPERSEDED, "MCI_NOTIFY_SUPERSEDED"},
                {"failure", MCI_NOTIFY_FAILURE, "MCI_NOTIFY_FAILURE"}};
    ::EnterCriticalSection(&guard);
    for (const auto& end : ends) {
        if (flag == end.word) {
            const MCIDEVICEID to = named ? MCIDEVICEID(device) : notifyDevice;
            const BOOL posted = notifyWindow != nullptr &&
                                ::PostMessageW(notifyWindow, MM_MCINOTIFY, end.flag, LPARAM(to));
            std::ostringstream text;
            text << "notify\tflag=" << end.name << "\tdevice=" << to << "\tposted=" << posted;
            WriteLine(text.str());
        }
    }
    ::LeaveCriticalSection(&guard);
}

DWORD WINAPI WatchEnds(void*) {
    std::string pending;
    LONGLONG consumed = 0;
    for (;;) {
        ::Sleep(20);
        const HANDLE file =
            ::CreateFileW(endsFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            continue;
        }
        LARGE_INTEGER at{};
        at.QuadPart = consumed;
        ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
        char buffer[512];
        DWORD read = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            consumed += read;
            pending.append(buffer, read);
        }
        ::CloseHandle(file);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            PostEnd(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
}

} // namespace

extern "C" __declspec(dllexport) MCIERROR WINAPI
    mciSendCommandW(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parms) {
    ::EnterCriticalSection(&guard);
    if (endsThread == nullptr && !endsFile.empty()) {
        endsThread = ::CreateThread(nullptr, 0, WatchEnds, nullptr, 0, nullptr);
    }
    std::string fields;
    if ((flags & MCI_NOTIFY) != 0 && parms != 0) {
        fields += WindowFields(
            reinterpret_cast<HWND>(reinterpret_cast<MCI_GENERIC_PARMS*>(parms)->dwCallback));
    }
    const DWORD result = Answer(device, message, flags, parms, fields);
    if (result == 0 && (flags & MCI_NOTIFY) != 0 && parms != 0) {
        notifyWindow =
            reinterpret_cast<HWND>(reinterpret_cast<MCI_GENERIC_PARMS*>(parms)->dwCallback);
        notifyDevice =
            message == MCI_OPEN ? reinterpret_cast<MCI_OPEN_PARMSW*>(parms)->wDeviceID : device;
    }
    std::ostringstream line;
    line << "call\tmessage=" << MessageName(message) << "\tdevice=" << device
         << "\tflags=" << FlagNames(message, DWORD(flags)) << fields << "\tresult=" << result;
    WriteLine(line.str());
    ::LeaveCriticalSection(&guard);
    return result;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::InitializeCriticalSection(&guard);
        const std::wstring log = Environment(L"QUARVEL_WINMM_LOG");
        if (!log.empty()) {
            logFile = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        endsFile = Environment(L"QUARVEL_WINMM_ENDS");
        failing = Environment(L"QUARVEL_WINMM_FAIL");
        WriteLine("load");
    } else if (reason == DLL_PROCESS_DETACH) {
        // The process ends: what the program left open, which the system now releases.
        std::string open;
        for (const MCIDEVICEID device : openDevices) {
            open += (open.empty() ? "" : ",") + std::to_string(device);
        }
        WriteLine("exit\topen=" + open);
        ::CloseHandle(logFile);
    }
    return TRUE;
}
