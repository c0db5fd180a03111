// The best-score file on disk. A write goes to a temporary file in the same folder,
// reaches the disk, and is renamed over the old file, so that at any moment the
// file is whole: either the old one or the new one.
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "record/file_store.h"

namespace quarvel {
namespace {

struct ExistingFile {
    std::string text;
    mode_t mode = 0;
};

enum class ReadResult { Read, Missing, Unusable };

ReadResult ReadWhole(const std::filesystem::path& file, ExistingFile& out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unusable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::Unusable;
    }
    out.mode = info.st_mode & 07777;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return ReadResult::Unusable;
        }
        out.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ReadResult::Read;
}

bool WriteAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A name no other writer uses at the same time, hidden beside the file.
std::filesystem::path TemporaryBeside(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    std::string name = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++);
    return FolderOf(file) / name;
}

// The folder entry reaches the disk too, so the rename survives a power cut.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool ReplaceAtomically(const std::filesystem::path& file, std::string_view text,
                       std::optional<mode_t> keepMode) {
    const std::filesystem::path temporary = TemporaryBeside(file);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, text);
    ok = ok && (!keepMode || ::fchmod(fd, *keepMode) == 0);
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(FolderOf(file));
    return true;
}

// A link to the file is kept a link: the file it points to is the one replaced.
std::filesystem::path ResolveLink(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error)) {
        return file;
    }
    const std::filesystem::path target = std::filesystem::weakly_canonical(file, error);
    return error ? file : target;
}

// A file without any write permission is read-only, also to a user whom the
// system would let write it anyway.
bool Writable(const std::filesystem::path& file, mode_t mode) {
    return (mode & 0222) != 0 && ::access(file.c_str(), W_OK) == 0;
}

} // namespace

StoredFile ReadStoredFile(const std::filesystem::path& file) {
    StoredFile stored;
    ExistingFile existing;
    switch (ReadWhole(ResolveLink(file), existing)) {
    case ReadResult::Missing:
        stored.state = FileState::Missing;
        break;
    case ReadResult::Unusable:
        stored.state = FileState::Unusable;
        break;
    case ReadResult::Read:
        stored.state = FileState::Regular;
        stored.text = std::move(existing.text);
        stored.mode = existing.mode;
        stored.writable = Writable(ResolveLink(file), existing.mode);
        break;
    }
    return stored;
}

bool ReplaceStoredFile(const std::filesystem::path& file, const StoredFile& was,
                       std::string_view text) {
    const std::filesystem::path target = ResolveLink(file);
    std::optional<mode_t> keepMode;
    if (was.state == FileState::Regular) {
        keepMode = static_cast<mode_t>(was.mode);
    } else {
        std::error_code error;
        std::filesystem::create_directories(FolderOf(target), error);
        if (error) {
            return false;
        }
    }
    return ReplaceAtomically(target, text, keepMode);
}

} // namespace quarvel
