#pragma once
// A small folder tree for the catalog tests, and what stat(2) says about it:
//
//   a.txt        "hello", Finder type TEXT, creator ttxt, modified 1 January 2000 12:00 UTC
//   big.bin      3000 bytes, modified 1 June 2010
//   hard         a hard link to a.txt
//   link         a symbolic link to sub (never followed)
//   run          an executable file of 10 bytes
//   App.app/     a folder
//   sub/.hidden  empty, modified 2020
//   sub/nested/deep.rbp  100 bytes, Finder type ZeRE, creator RBv2

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "foundation/MacFSRef.h"
#include "support/TemporaryFolder.h"

class MacFSCatalogTest : public ::testing::Test {
protected:
    // Seconds since 1 January 1970 (UTC) of the fixture's dates.
    static constexpr time_t k2000Noon = 946728000;
    static constexpr time_t k2005 = 1104537600;
    static constexpr time_t k2010June = 1275350400;
    static constexpr time_t k2015 = 1420070400;
    static constexpr time_t k2020 = 1577836800;

    void SetUp() override;

    std::filesystem::path Path(const std::string& relative) const { return mRoot / relative; }
    std::shared_ptr<MacFS::Ref> RefTo(const std::string& relative) const;
    static struct stat Lstat(const std::filesystem::path& path);
    // The path of a reference relative to the tree's root ("" for the root).
    std::string Relative(const MacFS::Ref& ref) const;

    // The entries of the tree (relative paths, symbolic links not followed) for which `wanted`
    // holds, from what lstat says.
    std::set<std::string> EntriesWhere(const std::function<bool(const std::string&, const struct stat&)>& wanted) const;

    bool mFinderInfo = false;  // the file system keeps the Finder information attribute

    TemporaryFolder mTemp;
    const std::filesystem::path& mRoot = mTemp.Path();
};
