#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Tests write their own small fixture files into it.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class FolderItem;

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return mPath; }
    std::shared_ptr<FolderItem> Item() const;
    // Writes `bytes` to the file at `relative` (folders on the way are made); its path.
    std::filesystem::path Write(const std::filesystem::path& relative, std::string_view bytes) const;
    // Makes the folder at `relative` (with its parents); its path.
    std::filesystem::path MakeFolder(const std::filesystem::path& relative) const;

    static std::string Read(const std::filesystem::path& file);

private:
    std::filesystem::path mPath;
};
