/*
 * Makes a uniquely named folder in the constructor, resolves the relative paths of fixture files
 * and folders against it, and deletes the whole tree in the destructor, so the paths it hands out
 * are of use only while the object lives.
 */
#include "support/TemporaryFolder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/FolderItem.h"

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelto-test-XXXXXX").string();
    // mkdtemp puts the name it chose in place of the X's in this very buffer, which then holds the
    // path of the new folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    mPath = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload reports a failure without throwing out of the destructor.
    fs::remove_all(mPath, ignored);
}

std::shared_ptr<FolderItem> TemporaryFolder::Item() const { return FolderItem::FromPath(mPath); }

fs::path TemporaryFolder::Write(const fs::path& relative, std::string_view bytes) const {
    const fs::path file = mPath / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file;
}

fs::path TemporaryFolder::MakeFolder(const fs::path& relative) const {
    const fs::path folder = mPath / relative;
    fs::create_directories(folder);
    return folder;
}

std::string TemporaryFolder::Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
