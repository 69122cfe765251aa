#pragma once
// Which POSIX folder is which Mac volume, and the colon path <-> POSIX path mapping built on it.
//
// The mapping:
// - The root file system "/" is the boot volume. Its name is a setting: SetBootVolumeName(), else
//   the environment variable KELTO_BOOT_VOLUME, else "Macintosh HD" (what Mac projects store).
// - A file system mounted where removable and network media go (/media/<user>/X, /run/media/
//   <user>/X, /media/X, /mnt/X, /Volumes/X) is the volume "X", rooted at its mount point. Other
//   mounts (/home, /boot, /proc, ...) are parts of the boot volume, as /home is on a Mac.
// - Names are exchanged: a ":" inside a POSIX name is "/" inside the Mac name, and back.
// - Volume names are compared without regard to case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Volume {
    std::string name;            // Mac name of the volume
    std::filesystem::path root;  // absolute POSIX folder of its root
};

class VolumeTable {
public:
    // `volumes` lists the boot volume first (its root is "/"), then the mounted ones.
    explicit VolumeTable(std::vector<Volume> volumes);

    // The boot volume and the volumes mounted now, read from the system's mount table.
    static VolumeTable Current();

    static std::string BootVolumeName();
    static void SetBootVolumeName(std::string name);

    const std::vector<Volume>& Volumes() const noexcept { return mVolumes; }
    // The volume of that name (ignoring case); nullptr when none.
    const Volume* Find(std::string_view name) const;
    // The innermost volume whose root holds `absolutePath`: at worst the boot volume.
    const Volume& VolumeOf(const std::filesystem::path& absolutePath) const;
    bool IsVolumeRoot(const std::filesystem::path& absolutePath) const;

    // The POSIX path of a colon path; nullopt when its volume is unknown or one of its names
    // cannot exist on disk ("", ".", ".." or one holding NUL). A trailing ":" is allowed.
    std::optional<std::filesystem::path> ToPosix(std::string_view colonPath) const;
    // The colon path of an absolute, normalised POSIX path; `folder` adds the trailing ":".
    std::string ToColonPath(const std::filesystem::path& absolutePath, bool folder) const;

    // Name exchange between the two systems. PosixName gives nullopt for a Mac name that cannot
    // be one entry of a folder (empty, ".", "..", holding ":" or NUL).
    static std::string MacName(std::string_view posixName);
    static std::optional<std::string> PosixName(std::string_view macName);

private:
    std::vector<Volume> mVolumes;
};
