/*
 * Translates between colon paths and POSIX paths through a list of volumes, the boot volume first.
 * Current fills the list from the system's mount table by way of a cache shared by the whole
 * process, and hands each caller a copy. ToPosix finds the volume by name and appends the
 * remaining names one by one; ToColonPath picks the deepest volume root above the path and writes
 * what lies below it. Both exchange ":" and "/" within each name, never across a whole path.
 */
#include "platform/Volume.h"

#include <mntent.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

std::mutex gSettingsMutex;
std::string gBootVolumeName;  // empty: not set by the program

// True when `root` holds `path`: every component of root begins path.
bool holds(const fs::path& root, const fs::path& path) {
    // Whole components are compared, so "/media/USB" holds "/media/USB/a" but not "/media/USB2".
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the empty last element of a root with a trailing separator
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

size_t depth(const fs::path& path) {
    return static_cast<size_t>(std::distance(path.begin(), path.end()));
}

// Mount points where media of their own are mounted, each of which shows as a volume.
bool isMediaMountPoint(const fs::path& mountPoint) {
    const fs::path parent = mountPoint.parent_path();
    if (parent == "/media" || parent == "/mnt" || parent == "/Volumes") return true;
    // "/media/ann/USB" counts through its grandparent; "/mnt/a/b" does not, as "/mnt" is accepted
    // only as the direct parent.
    const fs::path grandparent = parent.parent_path();
    return grandparent == "/media" || grandparent == "/run/media";
}

std::vector<Volume> readVolumes() {
    std::vector<Volume> volumes{{VolumeTable::BootVolumeName(), "/"}};
    FILE* table = setmntent("/proc/self/mounts", "r");
    if (!table) return volumes;
    mntent entry{};
    char buffer[4096];
    while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
        const fs::path mountPoint = fs::path(entry.mnt_dir).lexically_normal();
        // A path ending in a separator has no file name and would give a volume without a name.
        if (isMediaMountPoint(mountPoint) && mountPoint.has_filename())
            volumes.push_back({VolumeTable::MacName(mountPoint.filename().string()), mountPoint});
    }
    endmntent(table);
    return volumes;
}

}  // namespace

VolumeTable::VolumeTable(std::vector<Volume> volumes) : mVolumes(std::move(volumes)) {}

VolumeTable VolumeTable::Current() {
    // Paths are converted often; the mount table is read again once it is a second old or the
    // boot volume's name changed.
    static std::mutex cacheMutex;
    static std::vector<Volume> cached;
    static std::chrono::steady_clock::time_point readAt;
    const std::lock_guard lock(cacheMutex);
    const auto now = std::chrono::steady_clock::now();
    // The front entry is the boot volume, so its stored name reveals a changed setting.
    // BootVolumeName locks gSettingsMutex while cacheMutex is held; taking the two in the opposite
    // order elsewhere could deadlock.
    if (cached.empty() || now - readAt > std::chrono::seconds(1) || cached.front().name != BootVolumeName()) {
        cached = readVolumes();
        readAt = now;
    }
    return VolumeTable(cached);
}

std::string VolumeTable::BootVolumeName() {
    {
        const std::lock_guard lock(gSettingsMutex);
        // Setting an empty name therefore brings back the environment variable or the default.
        if (!gBootVolumeName.empty()) return gBootVolumeName;
    }
    const char* fromEnvironment = std::getenv("KELTO_BOOT_VOLUME");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return "Macintosh HD";
}

void VolumeTable::SetBootVolumeName(std::string name) {
    const std::lock_guard lock(gSettingsMutex);
    gBootVolumeName = std::move(name);
}

// The result points into this table and lives no longer than it. Of equal names the first wins, so
// the boot volume comes before a mounted one.
const Volume* VolumeTable::Find(std::string_view name) const {
    for (const Volume& volume : mVolumes)
        if (Strings::EqualsIgnoringCase(volume.name, name)) return &volume;
    return nullptr;
}

const Volume& VolumeTable::VolumeOf(const fs::path& absolutePath) const {
    // Needs a table with at least one volume. "/" has depth 1 and "/media/ann/USB" depth 4, so the
    // latter wins for paths inside it.
    const Volume* best = &mVolumes.front();
    for (const Volume& volume : mVolumes)
        if (holds(volume.root, absolutePath) && depth(volume.root) > depth(best->root)) best = &volume;
    return *best;
}

bool VolumeTable::IsVolumeRoot(const fs::path& absolutePath) const {
    for (const Volume& volume : mVolumes)
        if (volume.root == absolutePath) return true;
    return false;
}

std::optional<fs::path> VolumeTable::ToPosix(std::string_view colonPath) const {
    if (colonPath.empty()) return std::nullopt;
    // Only one mark is dropped: "USB:" gives the volume's root, but "USB::" leaves an empty name,
    // which PosixName refuses.
    if (colonPath.back() == ':') colonPath.remove_suffix(1);  // the folder mark
    const size_t volumeEnd = colonPath.find(':');
    const Volume* volume = Find(colonPath.substr(0, volumeEnd));
    if (!volume) return std::nullopt;
    fs::path result = volume->root;
    if (volumeEnd == std::string_view::npos) return result;
    size_t start = volumeEnd + 1;
    while (true) {
        const size_t end = colonPath.find(':', start);
        // With "USB" at "/media/ann/USB", "USB:Docs:a/b" appends "Docs", then "a:b", giving
        // "/media/ann/USB/Docs/a:b".
        const auto name = PosixName(colonPath.substr(start, end == std::string_view::npos ? end : end - start));
        if (!name) return std::nullopt;
        result /= *name;
        if (end == std::string_view::npos) return result;
        start = end + 1;
    }
}

std::string VolumeTable::ToColonPath(const fs::path& absolutePath, bool folder) const {
    const Volume& volume = VolumeOf(absolutePath);
    std::string result = volume.name;
    for (const fs::path& name : absolutePath.lexically_relative(volume.root)) {
        // The root relative to itself is ".", which adds no name.
        if (name.empty() || name == ".") continue;
        result += ':';
        result += MacName(name.string());
    }
    if (folder || absolutePath == volume.root) result += ':';
    return result;
}

std::string VolumeTable::MacName(std::string_view posixName) {
    std::string name(posixName);
    for (char& c : name)
        if (c == ':') c = '/';
    return name;
}

std::optional<std::string> VolumeTable::PosixName(std::string_view macName) {
    // A ":" must be refused before the exchange, or it could not be told from one that stood for
    // "/".
    if (macName.empty() || macName == "." || macName == ".." || macName.find(':') != std::string_view::npos ||
        macName.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string name(macName);
    for (char& c : name)
        if (c == '/') c = ':';
    return name;
}
