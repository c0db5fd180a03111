// The best-score file on a Windows disk. A write goes to a temporary file in the same
// folder, is flushed, and is moved over the old file in one rename with write-through,
// so that at any moment the file is whole: either the old one or the new one.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <algorithm>
#include <string>
#include <system_error>
#include <windows.h>

#include "record/file_store.h"

namespace quarvel {
namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    bool Close() {
        const bool ok = !Valid() || ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

// Everyone may go on reading, writing and renaming while the game reads, so the game
// neither waits for nor stops another copy of itself.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Reads the whole of an open disk file that is no larger than MaxScoreFileBytes.
bool ReadWhole(HANDLE file, std::string& text) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || info.nFileSizeHigh != 0 ||
        info.nFileSizeLow > MaxScoreFileBytes) {
        return false;
    }
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        text.append(buffer, got);
        if (text.size() > MaxScoreFileBytes) {
            return false; // it grew while being read
        }
    }
}

bool WriteAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        if (!::WriteFile(file, text.data(), chunk, &wrote, nullptr) || wrote == 0) {
            return false;
        }
        text.remove_prefix(wrote);
    }
    return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(L".");
}

// Makes a new temporary file beside `file` under a name no other writer uses; one left
// behind by a writer that was killed only costs a try.
HANDLE CreateTemporaryBeside(const std::filesystem::path& file, std::filesystem::path& temporary) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring name = L"." + file.filename().wstring() + L".tmp-" +
                                  std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++);
        temporary = FolderOf(file) / name;
        const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// The attributes a replaced file keeps; the read-only one is never set on a file
// that is replaced, and the others describe its contents or a directory.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

StoredFile ReadStoredFile(const std::filesystem::path& file) {
    StoredFile stored;
    Handle handle(::CreateFileW(file.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.Valid()) {
        stored.state = IsMissing(::GetLastError()) ? FileState::Missing : FileState::Unusable;
        return stored;
    }
    std::string text;
    if (!ReadWhole(handle.Get(), text)) {
        stored.state = FileState::Unusable;
        return stored;
    }
    stored.state = FileState::Regular;
    stored.text = std::move(text);
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    stored.mode = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & KeptAttributes;
    stored.writable =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    return stored;
}

bool ReplaceStoredFile(const std::filesystem::path& file, const StoredFile& was,
                       std::string_view text) {
    if (was.state != FileState::Regular) {
        std::error_code error;
        std::filesystem::create_directories(FolderOf(file), error);
        if (error) {
            return false;
        }
    }
    std::filesystem::path temporary;
    Handle handle(CreateTemporaryBeside(file, temporary));
    if (!handle.Valid()) {
        return false;
    }
    bool ok = WriteAll(handle.Get(), text);
    ok = ok && ::FlushFileBuffers(handle.Get()) != 0;
    ok = handle.Close() && ok;
    if (ok && was.state == FileState::Regular && was.mode != 0) {
        ok = ::SetFileAttributesW(temporary.c_str(), was.mode) != 0;
    }
    ok = ok && ::MoveFileExW(temporary.c_str(), file.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        // A hidden or system temporary is deleted like any other.
        ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(temporary.c_str());
    }
    return ok;
}

} // namespace quarvel
