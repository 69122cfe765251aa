#include "platform/FolderItem.h"
#include "platform/BinaryStream.h"
#include "platform/TextInputStream.h"
#include "platform/TextOutputStream.h"

// Interim stub so that code against the interface links; the implementation follows.
FolderItem::FolderItem(const std::filesystem::path& posixPath) : mPath(std::filesystem::absolute(posixPath).lexically_normal()) {}
std::shared_ptr<FolderItem> FolderItem::FromPath(const std::filesystem::path& p) { return std::make_shared<FolderItem>(p); }
std::shared_ptr<FolderItem> FolderItem::GetFolderItem(std::string_view, int) { return nullptr; }
std::shared_ptr<FolderItem> FolderItem::DefaultFolder() { return FromPath(std::filesystem::current_path()); }
std::shared_ptr<FolderItem> FolderItem::ApplicationFile() { return nullptr; }
std::string FolderItem::Name() const { return mPath.filename().string(); }
std::shared_ptr<FolderItem> FolderItem::Parent() const { return nullptr; }
std::shared_ptr<FolderItem> FolderItem::Child(std::string_view) const { return nullptr; }
std::string FolderItem::AbsolutePath() const { return {}; }
bool FolderItem::Directory() const { return false; }
bool FolderItem::Exists() const { return false; }
bool FolderItem::Alias() const { return false; }
uint64_t FolderItem::Length() const { return 0; }
bool FolderItem::IsWriteable() const { return false; }
bool FolderItem::IsSameFile(const FolderItem&) const { return false; }
uint64_t FolderItem::VolumeRefNum() const { return 0; }
uint64_t FolderItem::MacDirID() const { return 0; }
std::vector<std::shared_ptr<FolderItem>> FolderItem::Children() const { return {}; }
bool FolderItem::CreateAsFolder() const { return false; }
bool FolderItem::Delete() const { return false; }
std::shared_ptr<FolderItem> FolderItem::TrashFolder() const { return nullptr; }
std::shared_ptr<FolderItem> FolderItem::MoveToTrash() const { return nullptr; }
std::string FolderItem::MacType() const { return {}; }
std::string FolderItem::MacCreator() const { return {}; }
bool FolderItem::SetMacType(std::string_view) const { return false; }
bool FolderItem::SetMacCreator(std::string_view) const { return false; }
std::unique_ptr<BinaryStream> FolderItem::OpenAsBinaryFile(bool) const { return nullptr; }
std::unique_ptr<BinaryStream> FolderItem::CreateBinaryFile() const { return nullptr; }
std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() const { return nullptr; }
std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() const { return nullptr; }
std::unique_ptr<TextOutputStream> FolderItem::AppendToTextFile() const { return nullptr; }
