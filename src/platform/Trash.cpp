#include "platform/Trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNameAttempts = 10000;

struct Location {
    fs::path trash;
    fs::path relativeTo;  // empty for the home trash, whose info files hold absolute paths
};

fs::path dataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return home ? fs::path(home) / ".local/share" : fs::path();
}

// The device of the path, or of its nearest existing folder when it does not exist yet.
bool deviceOf(fs::path path, dev_t& device) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        device = info.st_dev;
        return true;
    }
    while (path.has_relative_path()) {
        path = path.parent_path();
        if (stat(path.c_str(), &info) == 0) {
            device = info.st_dev;
            return true;
        }
    }
    return false;
}

// The topmost folder above `path` on the same file system: its mount point.
fs::path topDirectory(const fs::path& path, dev_t device) {
    fs::path top = path.parent_path();
    while (top.has_relative_path()) {
        struct stat info {};
        const fs::path up = top.parent_path();
        if (stat(up.c_str(), &info) != 0 || info.st_dev != device) break;
        top = up;
    }
    return top;
}

bool makeFolder(const fs::path& folder) {
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool makeTrash(const fs::path& trash, bool alsoParents) {
    std::error_code ignored;
    if (alsoParents) fs::create_directories(trash.parent_path(), ignored);
    return makeFolder(trash) && makeFolder(trash / "files") && makeFolder(trash / "info");
}

// A per-user trash at the top of a shared file system serves only when it is ours: a folder, no
// link, owned by us and writable by nobody else. Anyone who may write at the top could have put
// something else there to receive what we trash.
bool isOwnFolder(const fs::path& folder) {
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether the per-user trash `trash` at the top of a file system may serve (made first with
// `create`); one that is not there yet serves for a question that makes nothing.
bool ownTrashAtTop(const fs::path& trash, bool create) {
    if (!create) return !fs::exists(fs::symlink_status(trash)) || isOwnFolder(trash);
    // Checked before anything is made inside it.
    return makeFolder(trash) && isOwnFolder(trash) && makeTrash(trash, false);
}

std::optional<Location> locate(const fs::path& item, bool create) {
    dev_t device{};
    if (!deviceOf(item, device)) return std::nullopt;

    const fs::path home = dataHome();
    dev_t homeDevice{};
    if (!home.empty() && deviceOf(home, homeDevice) && homeDevice == device) {
        const fs::path trash = home / "Trash";
        if (create && !makeTrash(trash, true)) return std::nullopt;
        return Location{trash, {}};
    }

    const fs::path top = topDirectory(item, device);
    const std::string uid = std::to_string(getuid());
    // The shared trash only when it is as the freedesktop.org trash demands: a sticky
    // folder that is no link, else anyone could redirect what we trash.
    struct stat shared {};
    const fs::path sharedTrash = top / ".Trash";
    if (lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
        const fs::path trash = sharedTrash / uid;
        if ((create || fs::exists(fs::symlink_status(trash))) && ownTrashAtTop(trash, create))
            return Location{trash, top};
    }
    const fs::path trash = top / (".Trash-" + uid);
    if (!ownTrashAtTop(trash, create)) return std::nullopt;
    return Location{trash, top};
}

std::string percentEncode(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// rename(2) that never replaces what stands at `to`; 0 or the errno.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: check, then rename (the window is small and ours).
    struct stat existing {};
    if (lstat(to.c_str(), &existing) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// "name", then "name.2", "name.3", ... with the number before the extension of a file name.
std::string candidateName(const fs::path& name, int attempt) {
    if (attempt == 1) return name.string();
    const std::string number = "." + std::to_string(attempt);
    if (!name.has_extension() || name.stem().empty()) return name.string() + number;
    return name.stem().string() + number + name.extension().string();
}

bool writeInfo(const fs::path& infoFile, const std::string& content, bool& nameTaken) {
    nameTaken = false;
    const int fd = open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        nameTaken = errno == EEXIST;
        return false;
    }
    const bool written = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                         fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        unlink(infoFile.c_str());
        return false;
    }
    return true;
}

}  // namespace

namespace Trash {

std::optional<fs::path> TrashFor(const fs::path& item, bool create) {
    const auto location = locate(fs::absolute(item).lexically_normal(), create);
    if (!location) return std::nullopt;
    return location->trash;
}

std::optional<fs::path> MoveToTrash(const fs::path& item) { return MoveToTrash(item, item); }

std::optional<fs::path> MoveToTrash(const fs::path& item, const fs::path& originalPlace) {
    const fs::path source = fs::absolute(item).lexically_normal();
    const fs::path original = fs::absolute(originalPlace).lexically_normal();
    struct stat itemInfo {};
    if (!source.has_relative_path() || !original.has_relative_path() || lstat(source.c_str(), &itemInfo) != 0)
        return std::nullopt;
    const auto location = locate(source, true);
    if (!location) return std::nullopt;
    struct stat filesInfo {};
    const fs::path files = location->trash / "files";
    if (stat(files.c_str(), &filesInfo) != 0 || filesInfo.st_dev != itemInfo.st_dev) return std::nullopt;
    const fs::path trashFromItem = location->trash.lexically_relative(source);
    if (trashFromItem.empty() || *trashFromItem.begin() != "..") return std::nullopt;  // the trash or a folder holding it

    const fs::path recorded =
        location->relativeTo.empty() ? original : original.lexically_relative(location->relativeTo);
    const std::string content =
        "[Trash Info]\nPath=" + percentEncode(recorded.string()) + "\nDeletionDate=" + deletionDate() + "\n";

    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string name = candidateName(original.filename(), attempt);
        const fs::path infoFile = location->trash / "info" / (name + ".trashinfo");
        bool nameTaken = false;
        if (!writeInfo(infoFile, content, nameTaken)) {
            if (nameTaken) continue;
            return std::nullopt;
        }
        const fs::path destination = files / name;
        const int error = renameNoReplace(source, destination);
        if (error == 0) return destination;
        unlink(infoFile.c_str());
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

bool Restore(const fs::path& trashed) {
    const fs::path item = fs::absolute(trashed).lexically_normal();
    const fs::path trash = item.parent_path().parent_path();
    const fs::path infoFile = trash / "info" / (item.filename().string() + ".trashinfo");
    std::ifstream in(infoFile);
    std::string line;
    if (!in || !std::getline(in, line) || line != "[Trash Info]") return false;
    std::optional<std::string> recorded;
    while (std::getline(in, line))
        if (line.rfind("Path=", 0) == 0) recorded = percentDecode(line.substr(5));
    if (!recorded || recorded->empty()) return false;

    fs::path original(*recorded);
    if (original.is_relative()) {
        // Only a trash at the top of a file system records paths relative to that top.
        if (trash.filename().string().rfind(".Trash-", 0) == 0)
            original = trash.parent_path() / original;
        else if (trash.parent_path().filename() == ".Trash")
            original = trash.parent_path().parent_path() / original;
        else
            return false;
    }
    original = original.lexically_normal();
    if (renameNoReplace(item, original) != 0) return false;
    unlink(infoFile.c_str());
    return true;
}

}  // namespace Trash
