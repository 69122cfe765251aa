/*
 * Answers naming questions for a file known only by its colon path, by cutting and joining the
 * stored text at colons. The constructor turns one trailing colon into the folder flag and
 * VirtualPath puts it back, so the other methods work on text without it. The free accessors
 * reject nil, then call FolderItem's virtual methods, which lead back here for virtual items.
 * SameFolderItem and IsInsideTrash build on those accessors, and a walk upward may pass from
 * virtual to real references midway.
 */
#include "foundation/VirtualFolderItem.h"

#include "foundation/Exceptions.h"
#include "platform/RuntimeException.h"

namespace {

constexpr char kSeparator = ':';

const FolderItem& required(const std::shared_ptr<FolderItem>& item) {
    if (!item) throw NilObjectException("file reference is nil");
    return *item;
}

bool isVirtual(const std::shared_ptr<FolderItem>& item) {
    return dynamic_cast<const Files::VirtualFolderItem*>(item.get()) != nullptr;
}

}  // namespace

namespace Files {

VirtualFolderItem::VirtualFolderItem(std::string_view path, int pathMode)
    : FolderItem(NoPathTag{}), mPathMode(pathMode), mPath(path) {
    if (!mPath.empty() && mPath.back() == kSeparator) {
        mIsFolder = true;
        mPath.pop_back();
    }
}

std::string VirtualFolderItem::VirtualPath() const {
    if (mPathMode != PathModeAbsolute) {
        Exceptions::Assert(false, "can only handle absolute paths");
        return {};
    }
    return mIsFolder ? mPath + kSeparator : mPath;
}

std::string VirtualFolderItem::VirtualName() const {
    // Without a separator the whole path is the name: "HD:Docs:a.txt" gives "a.txt", "HD" gives
    // "HD".
    const size_t last = mPath.rfind(kSeparator);
    return last == std::string::npos ? mPath : mPath.substr(last + 1);
}

std::shared_ptr<FolderItem> VirtualFolderItem::VirtualParent() const {
    const size_t last = mPath.rfind(kSeparator);
    if (last == std::string::npos) return nullptr;
    // For "HD:Docs:a.txt", last is 7 and this gives "HD:Docs:", whose final colon makes the
    // constructor mark the parent as a folder.
    const std::string parentPath = mPath.substr(0, last + 1);  // a folder path, separator kept
    std::shared_ptr<FolderItem> real;
    try {
        real = GetFolderItem(parentPath, mPathMode);
    } catch (const UnsupportedFormatException&) {
        // A stored path of another kind was made virtual for that very reason; its parents stay
        // virtual too.
    }
    // real is null both when the lookup finds nothing and when the format is unsupported; other
    // exceptions reach the caller.
    return real ? real : std::make_shared<VirtualFolderItem>(parentPath, mPathMode);
}

std::shared_ptr<FolderItem> VirtualFolderItem::Child(std::string_view name) const {
    if (name == ".") return std::make_shared<VirtualFolderItem>(*this);
    if (name == "..") return VirtualParent();
    return std::make_shared<VirtualFolderItem>(mPath + kSeparator + std::string(name), mPathMode);
}

// The real operations answer for virtual items too (see the class), so the accessors need not
// ask which kind they have.
std::string VirtualPath(const std::shared_ptr<FolderItem>& item) { return required(item).AbsolutePath(); }
std::shared_ptr<FolderItem> VirtualParent(const std::shared_ptr<FolderItem>& item) { return required(item).Parent(); }
std::string VirtualName(const std::shared_ptr<FolderItem>& item) { return required(item).Name(); }
bool VirtualDirectory(const std::shared_ptr<FolderItem>& item) { return required(item).Directory(); }

bool SameFolderItem(const std::shared_ptr<FolderItem>& a, const std::shared_ptr<FolderItem>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // One virtual side is enough to compare by path, since it has no disk entry to identify.
    if (isVirtual(a) || isVirtual(b)) return FolderItem::NamesMatch(VirtualPath(a), VirtualPath(b));
    return a->IsSameFile(*b);
}

bool IsInsideTrash(const std::shared_ptr<FolderItem>& item) {
    std::shared_ptr<FolderItem> current = item;
    while (true) {
        std::shared_ptr<FolderItem> parent = VirtualParent(current);
        // The climb ends at the top, or at an item that is its own parent, which would otherwise
        // loop forever.
        if (!parent || SameFolderItem(parent, current)) return false;
        current = std::move(parent);
        const std::shared_ptr<FolderItem> trash = current->TrashFolder();
        if (trash && SameFolderItem(current, trash)) return true;
    }
}

}  // namespace Files
