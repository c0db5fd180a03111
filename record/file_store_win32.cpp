// The best-score file on a Windows disk. Only a regular file, small enough to be a
// best-score file, is read or replaced; a link (any reparse point) is not followed. A
// write goes to a temporary file in the same folder, held open by its writer alone,
// is flushed, and is moved over the old file in one rename with write-through, so
// that at any moment the file is whole: either the old one or the new one.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <windows.h>

#include "record/file_store.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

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

// The attributes a replaced file keeps; the read-only one is never set on a file
// that is replaced, and the others describe its contents or a directory.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A disk file that is no link, no folder and no larger than MaxScoreFileBytes.
bool IsUsable(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
               0 &&
           info.nFileSizeHigh == 0 && info.nFileSizeLow <= MaxScoreFileBytes;
}

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(L".");
}

std::wstring TemporaryPrefix(const fs::path& file) {
    return L"." + file.filename().wstring() + L".tmp-";
}

// A temporary named as this game names them: the prefix, the writer's process id, a
// dash and a number.
bool IsTemporaryName(std::wstring_view entry, std::wstring_view prefix) {
    if (entry.substr(0, prefix.size()) != prefix) {
        return false;
    }
    entry.remove_prefix(prefix.size());
    const auto digits = [](std::wstring_view s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    };
    const std::size_t dash = entry.find(L'-');
    return dash != std::wstring_view::npos && digits(entry.substr(0, dash)) &&
           digits(entry.substr(dash + 1));
}

// A writer holds its temporary open, sharing it with no one, until just before the
// rename; one that can be opened alone was left by a writer that died. Without this
// such temporaries would pile up beside the file.
void RemoveStaleTemporaries(const fs::path& file) {
    const std::wstring prefix = TemporaryPrefix(file);
    WIN32_FIND_DATAW found{};
    const HANDLE listing = ::FindFirstFileW((FolderOf(file) / (prefix + L"*")).c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0 &&
            IsTemporaryName(found.cFileName, prefix)) {
            // Deleted as it closes, at the end of this block.
            const Handle alone(::CreateFileW(
                (FolderOf(file) / found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        }
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
}

// Makes a new temporary file beside `file` under a name no other writer uses; a name
// that is taken only costs a try.
HANDLE CreateTemporaryBeside(const fs::path& file, fs::path& temporary) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary =
            FolderOf(file) / (TemporaryPrefix(file) + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(counter++));
        const HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

StoredFile ReadStoredFile(const fs::path& file) {
    // The file itself, never what a link leads to.
    const Handle handle(::CreateFileW(file.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    if (!handle.Valid()) {
        const DWORD error = ::GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return StoredFile{missing ? FileState::Missing : FileState::Unusable, {}, false, 0};
    }
    // One read past the limit tells a file that grew since it was looked at.
    std::string text(MaxScoreFileBytes + 1, '\0');
    DWORD got = 0;
    if (!IsUsable(handle.Get()) ||
        !::ReadFile(handle.Get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr) ||
        got > MaxScoreFileBytes) {
        return StoredFile{FileState::Unusable, {}, false, 0};
    }
    text.resize(got);
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    const bool known = attributes != INVALID_FILE_ATTRIBUTES;
    return StoredFile{FileState::Regular, std::move(text),
                      known && (attributes & FILE_ATTRIBUTE_READONLY) == 0,
                      known ? attributes & KeptAttributes : 0};
}

bool ReplaceStoredFile(const fs::path& file, const StoredFile& was, std::string_view text) {
    if (was.state == FileState::Unusable) {
        return false;
    }
    if (was.state == FileState::Missing) {
        std::error_code error;
        fs::create_directories(FolderOf(file), error);
        if (error) {
            return false;
        }
    }
    // Whatever has come in its place since it was read is left alone.
    if (ReadStoredFile(file).state != was.state) {
        return false;
    }
    RemoveStaleTemporaries(file);
    fs::path temporary;
    Handle handle(CreateTemporaryBeside(file, temporary));
    if (!handle.Valid()) {
        return false;
    }
    DWORD wrote = 0;
    bool ok =
        ::WriteFile(handle.Get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
        wrote == text.size();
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

void WhileFileLocked(const fs::path& file, const std::function<void()>& update) {
    // A mutex of the player's session named after the file's full path, so that saves
    // of other files do not wait for it. The digest is FNV-1a, the same in the 32-bit
    // and the 64-bit program.
    std::error_code error;
    std::uint64_t digest = 14695981039346656037u;
    for (const wchar_t unit : fs::absolute(file, error).wstring()) {
        digest = (digest ^ unit) * 1099511628211u;
    }
    const std::wstring name = L"Local\\Quarvel-" + std::to_wstring(digest);
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    // One left by a copy killed in its save is taken over: the file is whole, the old
    // or the new.
    const DWORD waited =
        mutex == nullptr ? WAIT_FAILED
                         : ::WaitForSingleObject(mutex, static_cast<DWORD>(SaveLockWait.count()));
    update();
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        ::ReleaseMutex(mutex);
    }
    if (mutex != nullptr) {
        ::CloseHandle(mutex);
    }
}

} // namespace quarvel
