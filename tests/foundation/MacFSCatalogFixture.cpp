/*
 * Builds the small tree in a temporary folder before a test runs and answers questions about it
 * from lstat and the directory listing, independently of the code under test. SetUp makes the
 * files and folders first, then the links, the Finder codes and last the dates; the helpers turn
 * relative paths into references and back.
 */
#include "MacFSCatalogFixture.h"

#include <fcntl.h>

#include "platform/FolderItem.h"

namespace fs = std::filesystem;

namespace {

void setModified(const fs::path& path, time_t seconds) {
    // Access and modification time get the same value. AT_SYMLINK_NOFOLLOW makes a link's own
    // times change rather than its target's.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

void MacFSCatalogTest::SetUp() {
    mTemp.Write("a.txt", "hello");
    mTemp.Write("big.bin", std::string(3000, 'b'));
    mTemp.Write("run", "#!/bin/sh\n");
    fs::permissions(Path("run"), fs::perms::owner_exec, fs::perm_options::add);
    mTemp.MakeFolder("App.app");
    mTemp.Write("sub/.hidden", "");
    mTemp.Write("sub/nested/deep.rbp", std::string(100, 'd'));
    fs::create_hard_link(Path("a.txt"), Path("hard"));
    fs::create_directory_symlink(Path("sub"), Path("link"));

    const auto text = FolderItem::FromPath(Path("a.txt"));
    const auto project = FolderItem::FromPath(Path("sub/nested/deep.rbp"));
    // The chain stops at the first refusal, so the flag is true just when all four codes were
    // stored.
    mFinderInfo = text->SetMacType("TEXT") && text->SetMacCreator("ttxt") && project->SetMacType("ZeRE") &&
                  project->SetMacCreator("RBv2");

    // The entry hard shares this inode, so it shows the same date.
    setModified(Path("a.txt"), k2000Noon);
    setModified(Path("big.bin"), k2010June);
    setModified(Path("sub/.hidden"), k2020);
}

std::shared_ptr<MacFS::Ref> MacFSCatalogTest::RefTo(const std::string& relative) const {
    // Joining an empty path would add a trailing separator, so the root is passed as it is.
    auto ref = MacFS::Ref::FromPath(relative.empty() ? mRoot : Path(relative));
    EXPECT_TRUE(ref) << relative;
    return ref;
}

struct stat MacFSCatalogTest::Lstat(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

std::string MacFSCatalogTest::Relative(const MacFS::Ref& ref) const {
    const fs::path relative = fs::path(ref.MakePath()).lexically_relative(mRoot);
    return relative == "." ? std::string() : relative.string();
}

std::set<std::string> MacFSCatalogTest::EntriesWhere(
    const std::function<bool(const std::string&, const struct stat&)>& wanted) const {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(mRoot)) {  // does not follow links
        const std::string relative = entry.path().lexically_relative(mRoot).string();
        if (wanted(relative, Lstat(entry.path()))) entries.insert(relative);
    }
    return entries;
}
