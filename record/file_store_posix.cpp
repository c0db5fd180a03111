// The best-score file on disk. Only a regular file of the player's, small enough to
// be a best-score file, is read or replaced, and nothing else is even opened: a pipe
// or a device could block or act when opened. A write goes to a temporary file
// beside it, open to the owner only from its creation and given the kept mode
// before any content; it reaches the disk and is renamed over the old file, so that
// at any moment the file is whole: either the old one or the new one.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "record/file_store.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Opening never blocks, never follows a link and never takes a terminal.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// A file descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Where the file is: the open folder that holds it, that folder's path and the
// file's name there (for a link, those of the file it leads to), and what is there.
struct Place {
    FileState state = FileState::Unusable;
    Descriptor folder;
    fs::path folderPath;
    std::string name;
    Descriptor file; // open for reading when Regular
    struct stat info {};
};

// A link is followed only to a file in the folder that holds the link (the data
// folder) or below it: a link that leads elsewhere would let whoever made it have
// the game read or write any file of the player's. The way down is walked without
// following any link, so that what is reached is what was checked.
bool FollowLink(const fs::path& file, Place& place) {
    std::error_code error;
    const fs::path target = fs::canonical(file, error);
    if (error) {
        return false;
    }
    const fs::path relative = target.lexically_relative(fs::canonical(place.folderPath, error));
    if (error || relative.empty() || *relative.begin() == "..") {
        return false;
    }
    for (const fs::path& part : relative.parent_path()) {
        place.folder = Descriptor(::openat(place.folder.Get(), part.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!place.folder.Valid()) {
            return false;
        }
    }
    place.folderPath /= relative.parent_path();
    place.name = relative.filename().string();
    return true;
}

Place Locate(const fs::path& file) {
    Place place;
    place.folderPath = file.has_parent_path() ? file.parent_path() : fs::path(".");
    place.name = file.filename().string();
    place.folder = Descriptor(::open(place.folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat entry {};
    if (!place.folder.Valid() || place.name.empty() ||
        ::fstatat(place.folder.Get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        const bool missing = !place.name.empty() && errno == ENOENT;
        place.state = missing ? FileState::Missing : FileState::Unusable;
        return place;
    }
    if (S_ISLNK(entry.st_mode) &&
        (!FollowLink(file, place) ||
         ::fstatat(place.folder.Get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)) {
        return place;
    }
    if (!S_ISREG(entry.st_mode)) {
        return place;
    }
    place.file = Descriptor(::openat(place.folder.Get(), place.name.c_str(), ReadFlags));
    if (place.file.Valid() && ::fstat(place.file.Get(), &place.info) == 0 &&
        S_ISREG(place.info.st_mode) && place.info.st_uid == ::geteuid() &&
        static_cast<std::uintmax_t>(place.info.st_size) <= MaxScoreFileBytes) {
        place.state = FileState::Regular;
    }
    return place;
}

// The whole file, unless it grows past the limit while it is read.
bool ReadLimited(int fd, std::string& text) {
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR) {
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (text.size() > MaxScoreFileBytes) {
            return false;
        }
    }
    return true;
}

// The umask as main read it, or -1 before that.
std::atomic<int> rememberedUmask{-1};

// Reading the umask means setting it, for a moment, for every thread of the process.
mode_t ReadUmask() {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

mode_t NewFileMode() {
    const int remembered = rememberedUmask.load();
    return 0666 & ~(remembered >= 0 ? static_cast<mode_t>(remembered) : ReadUmask());
}

std::string TemporaryPrefix(const std::string& name) {
    return "." + name + ".tmp-";
}

// A temporary named as mkostemp names them: the prefix and six letters or digits.
bool IsTemporaryName(std::string_view entry, std::string_view prefix) {
    const auto alphanumeric = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    return entry.size() == prefix.size() + 6 && entry.substr(0, prefix.size()) == prefix &&
           std::all_of(entry.begin() + prefix.size(), entry.end(), alphanumeric);
}

// A writer holds a lock on its temporary until the rename, so a temporary of the
// player's that nobody holds was left by a writer that died. Without this, such
// temporaries would pile up beside the file.
void RemoveStaleTemporaries(const Place& place) {
    const int folder = place.folder.Get();
    // Listed by its path, but each entry is looked at in the folder that was checked.
    DIR* entries = ::opendir(place.folderPath.c_str());
    if (entries == nullptr) {
        return;
    }
    const std::string prefix = TemporaryPrefix(place.name);
    while (const dirent* entry = ::readdir(entries)) {
        struct stat named {};
        if (!IsTemporaryName(entry->d_name, prefix) ||
            ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) {
            continue;
        }
        // The name is still the locked file's: a writer that renamed the file away
        // meanwhile left the name to no one, and random names are not made again.
        const Descriptor file(::openat(folder, entry->d_name, ReadFlags));
        if (file.Valid() && ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

// A temporary of a fresh name beside the file, open to the owner only and locked as
// this writer's. It is not this writer's when another writer's clean-up took it for
// a dead one's before the lock, or when the folder's path no longer leads to the
// folder that was checked; then it goes, and another is made.
bool CreateTemporary(const Place& place, Descriptor& file, std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string path = (place.folderPath / (TemporaryPrefix(place.name) + "XXXXXX")).string();
        file = Descriptor(::mkostemp(path.data(), O_CLOEXEC));
        if (!file.Valid()) {
            return false;
        }
        name = fs::path(path).filename().string();
        struct stat opened {};
        struct stat named {};
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(file.Get(), &opened) == 0 &&
            ::fstatat(place.folder.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            return true;
        }
        ::unlink(path.c_str());
    }
    return false;
}

bool WriteReplacement(const Place& place, std::string_view text, mode_t mode) {
    RemoveStaleTemporaries(place);
    Descriptor temporary;
    std::string name;
    if (!CreateTemporary(place, temporary, name)) {
        return false;
    }
    const int folder = place.folder.Get();
    // Still open, so still locked: no clean-up takes it before it is in place.
    // A short write, as on a full disk, fails the save.
    if (::fchmod(temporary.Get(), mode) != 0 ||
        ::write(temporary.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(temporary.Get()) != 0 ||
        ::renameat(folder, name.c_str(), folder, place.name.c_str()) != 0) {
        ::unlinkat(folder, name.c_str(), 0);
        return false;
    }
    // The folder entry reaches the disk too, so the rename survives a power cut.
    ::fsync(folder);
    return true;
}

} // namespace

void RememberUmask() {
    rememberedUmask = static_cast<int>(ReadUmask());
}

StoredFile ReadStoredFile(const std::filesystem::path& file) {
    StoredFile stored;
    const Place place = Locate(file);
    stored.state = place.state;
    if (place.state == FileState::Regular) {
        if (!ReadLimited(place.file.Get(), stored.text)) {
            return StoredFile{FileState::Unusable, {}, false, 0};
        }
        stored.mode = place.info.st_mode & 07777;
        // A file its owner may not write is read-only, also to root, whom the system
        // would let write it anyway.
        stored.writable = (place.info.st_mode & S_IWUSR) != 0;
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
        fs::create_directories(place.folderPath, error);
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

void WhileFileLocked(const std::filesystem::path& file, const std::function<void()>& update) {
    // The lock is the folder's: the file is replaced at every save, and a lock on the
    // file replaced would not stop a copy that opens the new one. The folder is made
    // first, so that two first saves are kept apart too.
    const fs::path folderPath = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folderPath, error);
    const Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto until = std::chrono::steady_clock::now() + SaveLockWait;
    while (folder.Valid() && ::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0 &&
           errno == EWOULDBLOCK && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    update();
} // Closing the folder lets the lock go.

} // namespace quarvel
