// The best-score file on disk. Only a regular file of the player's, small enough to
// be a best-score file, is read or replaced, and nothing else is even opened: a pipe
// or a device could block or act when opened. A write goes to a temporary file
// beside it, open to the owner only from its creation and given the kept mode
// before any content; it reaches the disk and is renamed over the old file, so that
// at any moment the file is whole: either the old one or the new one.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "record/file_store.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Opening never blocks, never follows a link and never takes a terminal.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Names are taken only by writers at work and by entries that are not ours (stale
// temporaries are removed first), so only a folder flooded on purpose reaches this.
constexpr unsigned MaxTemporaryNames = 1u << 16;

// A file descriptor, closed when it goes out of scope.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    bool Close() {
        const int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

// Where the file is: the open folder that holds it and its name there (for a link,
// those of the file it points to), and what is there now.
struct Place {
    FileState state = FileState::Missing;
    Descriptor folder;
    std::string name;
    Descriptor file; // open for reading when Regular
    struct stat info {};
};

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Walks from the place's folder down `relative`, never through a link, so that what
// is reached is what was checked.
bool Descend(Place& place, const fs::path& relative) {
    for (const fs::path& part : relative.parent_path()) {
        Descriptor next(::openat(place.folder.Get(), part.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid()) {
            return false;
        }
        place.folder = std::move(next);
    }
    place.name = relative.filename().string();
    return true;
}

// A link is followed only to a file in the folder that holds the link (the data
// folder) or below it: a link that leads elsewhere would let whoever made it have
// the game read or write any file of the player's. A dangling link leads nowhere.
bool FollowLink(const fs::path& file, Place& place) {
    std::error_code error;
    const fs::path target = fs::canonical(file, error);
    if (error) {
        return false;
    }
    const fs::path folder = fs::canonical(FolderOf(file), error);
    if (error) {
        return false;
    }
    const fs::path relative = target.lexically_relative(folder);
    if (relative.empty() || relative == "." || *relative.begin() == "..") {
        return false;
    }
    return Descend(place, relative);
}

Place Locate(const fs::path& file) {
    Place place;
    place.folder = Descriptor(::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!place.folder.Valid()) {
        place.state = errno == ENOENT ? FileState::Missing : FileState::Unusable;
        return place;
    }
    place.name = file.filename().string();
    struct stat entry {};
    if (place.name.empty() ||
        ::fstatat(place.folder.Get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        place.state =
            !place.name.empty() && errno == ENOENT ? FileState::Missing : FileState::Unusable;
        return place;
    }
    place.state = FileState::Unusable;
    if (S_ISLNK(entry.st_mode) &&
        (!FollowLink(file, place) ||
         ::fstatat(place.folder.Get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)) {
        return place;
    }
    if (!S_ISREG(entry.st_mode)) {
        return place;
    }
    place.file = Descriptor(::openat(place.folder.Get(), place.name.c_str(), ReadFlags));
    if (!place.file.Valid() || ::fstat(place.file.Get(), &place.info) != 0) {
        return place;
    }
    if (S_ISREG(place.info.st_mode) && place.info.st_uid == ::geteuid() &&
        static_cast<std::uintmax_t>(place.info.st_size) <= MaxScoreFileBytes) {
        place.state = FileState::Regular;
    }
    return place;
}

// The whole file, unless it grows past the limit while it is read.
bool ReadLimited(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > MaxScoreFileBytes) {
            return false;
        }
    }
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

// The permissions of a new file under the process's umask, read without changing
// it (changing it, even for a moment, would affect files other threads create).
mode_t NewFileMode() {
    Descriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    std::string text;
    char buffer[1024];
    for (ssize_t got = 0;
         status.Valid() && (got = ::read(status.Get(), buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t field = text.find("\nUmask:");
    if (field != std::string::npos) {
        return 0666 & ~static_cast<mode_t>(std::strtoul(text.c_str() + field + 7, nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string TemporaryPrefix(const std::string& name) {
    return "." + name + ".tmp-";
}

// A temporary named as this game names them: the prefix, the writer's process id,
// a dash and a number.
bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
    if (entry.substr(0, prefix.size()) != prefix) {
        return false;
    }
    entry.remove_prefix(prefix.size());
    const auto digits = [](std::string_view s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t dash = entry.find('-');
    return dash != std::string_view::npos && digits(entry.substr(0, dash)) &&
           digits(entry.substr(dash + 1));
}

// A writer holds a lock on its temporary until the rename, so a temporary of the
// player's that nobody holds was left by a writer that died.
void RemoveIfStale(int folder, const char* entry) {
    struct stat named {};
    if (::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != ::geteuid()) {
        return;
    }
    Descriptor file(::openat(folder, entry, ReadFlags));
    struct stat held {};
    if (!file.Valid() || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(file.Get(), &held) != 0) {
        return;
    }
    // The name may have gone to a new writer since it was looked at.
    if (::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
        ::unlinkat(folder, entry, 0);
    }
}

// A writer killed mid-save may leave its temporary; without this they would pile up
// beside the file.
void RemoveStaleTemporaries(int folder, const std::string& name) {
    Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = listing.Valid() ? ::fdopendir(listing.Get()) : nullptr;
    if (entries == nullptr) {
        return;
    }
    listing.Release(); // the listing owns it now
    const std::string prefix = TemporaryPrefix(name);
    while (const dirent* entry = ::readdir(entries)) {
        if (IsTemporaryName(entry->d_name, prefix)) {
            RemoveIfStale(folder, entry->d_name);
        }
    }
    ::closedir(entries);
}

struct Temporary {
    Descriptor file;
    std::string name;
};

// A temporary of a fresh name beside the file, open to the owner only and locked
// as this writer's. A name that is taken (a writer at work, a process of the same
// id in another namespace, anything that is not ours) is passed over.
bool CreateTemporary(int folder, const std::string& name, Temporary& temporary) {
    const std::string prefix = TemporaryPrefix(name) + std::to_string(::getpid()) + "-";
    for (unsigned index = 0; index < MaxTemporaryNames; ++index) {
        std::string candidate = prefix + std::to_string(index);
        Descriptor file(::openat(folder, candidate.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.Valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        // Between the creation and the lock, another writer may have taken it for a
        // dead one's; it removes it, and this writer moves on.
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            continue;
        }
        struct stat info {};
        if (::fstat(file.Get(), &info) == 0 && info.st_nlink == 0) {
            continue;
        }
        temporary = {std::move(file), std::move(candidate)};
        return true;
    }
    return false;
}

bool WriteReplacement(const Place& place, std::string_view text, mode_t mode) {
    const int folder = place.folder.Get();
    RemoveStaleTemporaries(folder, place.name);
    Temporary temporary;
    if (!CreateTemporary(folder, place.name, temporary)) {
        return false;
    }
    const int fd = temporary.file.Get();
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && WriteAll(fd, text);
    ok = ok && ::fsync(fd) == 0;
    // Still open, so still locked: no clean-up takes it before it is in place.
    ok = ok && ::renameat(folder, temporary.name.c_str(), folder, place.name.c_str()) == 0;
    if (!ok) {
        ::unlinkat(folder, temporary.name.c_str(), 0);
        return false;
    }
    temporary.file.Close();
    // The folder entry reaches the disk too, so the rename survives a power cut.
    ::fsync(folder);
    return true;
}

// A file without any write permission is read-only, also to a user whom the
// system would let write it anyway.
bool Writable(const Place& place) {
    return (place.info.st_mode & 0222) != 0 &&
           ::faccessat(place.folder.Get(), place.name.c_str(), W_OK, 0) == 0;
}

} // namespace

StoredFile ReadStoredFile(const std::filesystem::path& file) {
    StoredFile stored;
    const Place place = Locate(file);
    stored.state = place.state;
    if (place.state == FileState::Regular) {
        if (!ReadLimited(place.file.Get(), stored.text)) {
            return StoredFile{FileState::Unusable, {}, false, 0};
        }
        stored.mode = place.info.st_mode & 07777;
        stored.writable = Writable(place);
    }
    return stored;
}

bool ReplaceStoredFile(const std::filesystem::path& file, const StoredFile& was,
                       std::string_view text) {
    if (was.state == FileState::Unusable) {
        return false;
    }
    Place place = Locate(file);
    if (place.state == FileState::Missing && !place.folder.Valid()) {
        std::error_code error;
        fs::create_directories(FolderOf(file), error);
        if (error) {
            return false;
        }
        place = Locate(file);
    }
    // Whatever has come in its place since it was read is left alone.
    if (place.state != was.state || !place.folder.Valid()) {
        return false;
    }
    const mode_t mode =
        was.state == FileState::Regular ? static_cast<mode_t>(was.mode) : NewFileMode();
    return WriteReplacement(place, text, mode);
}

} // namespace quarvel
