#pragma once
// File references that stand for a file by its colon path, whether or not it can be reached,
// and accessors that work on real and virtual references alike.
//
// A virtual item refers to no entry on disk: it never exists, and every disk operation on it
// fails (opening gives no stream, creating a folder answers False). Its naming operations (Name,
// Parent, Child, AbsolutePath, Directory) answer for the path it stands for, so code that walks
// references need not tell the two kinds apart.

#include <memory>
#include <string>
#include <string_view>

#include "platform/FolderItem.h"

namespace Files {

class VirtualFolderItem : public FolderItem {
public:
    // `path` in `pathMode` (0, the absolute colon path, is the only mode handled); one trailing
    // ":" marks a folder and is dropped from the stored path.
    VirtualFolderItem(std::string_view path, int pathMode);
    VirtualFolderItem(const VirtualFolderItem& other) = default;

    // The colon path, with the trailing ":" of a folder. For another path mode the broken
    // invariant goes to Exceptions::Assert ("can only handle absolute paths"), and the answer is
    // the empty text when the user goes on.
    std::string VirtualPath() const;
    std::string VirtualName() const;  // the last name of the path
    // The folder above: a real reference when the path lookup resolves it, else a virtual
    // folder; nullptr above the volume.
    std::shared_ptr<FolderItem> VirtualParent() const;
    bool VirtualDirectory() const noexcept { return mIsFolder; }

    // "." is a copy of this item, ".." VirtualParent(), any other name this path + ":" + name (a
    // name ending in ":" makes a folder). Always virtual except through "..".
    std::shared_ptr<FolderItem> Child(std::string_view name) const override;
    std::string Name() const override { return VirtualName(); }
    std::shared_ptr<FolderItem> Parent() const override { return VirtualParent(); }
    std::string AbsolutePath() const override { return VirtualPath(); }
    bool Directory() const override { return mIsFolder; }

private:
    int mPathMode = 0;
    std::string mPath;  // never ends with the separator
    bool mIsFolder = false;
};

// Extension accessors on any reference; a nil one raises NilObjectException.
std::string VirtualPath(const std::shared_ptr<FolderItem>& item);
std::shared_ptr<FolderItem> VirtualParent(const std::shared_ptr<FolderItem>& item);
std::string VirtualName(const std::shared_ptr<FolderItem>& item);
bool VirtualDirectory(const std::shared_ptr<FolderItem>& item);

// Whether two references stand for the same item: the same object (two nils too); never with
// exactly one nil; with a virtual one, their paths compared without regard to case; two real
// ones by FolderItem::IsSameFile (the file system's identity where both exist).
bool SameFolderItem(const std::shared_ptr<FolderItem>& a, const std::shared_ptr<FolderItem>& b);

// Whether an ancestor of `item` is the trash folder that the platform gives for that ancestor;
// the item itself is not compared. NilObjectException for nil.
bool IsInsideTrash(const std::shared_ptr<FolderItem>& item);

}  // namespace Files
