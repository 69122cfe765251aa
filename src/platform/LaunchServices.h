#pragma once
// Our stand-in for the Launch Services calls that the MacFS wrappers make: what kind of item a
// reference names, decided from its catalog information, its name and its Finder information by
// these rules:
//
// - flags: a folder is a container (&h8); a volume's root folder is also a volume (&h1000); a
//   folder whose name ends in a package extension (".app", ".bundle", ".framework", ".plugin",
//   ".kext", letter case ignored) or whose Finder flags carry the bundle bit is a package (&h2);
//   an ".app" package is also an application (&h4). A symbolic link is an alias file and a
//   symbolic link (&h10, &h20); anything else is a plain file (&h1). An item whose name begins
//   with "." or whose Finder flags carry the invisible bit is invisible (&h40).
// - kind texts, the first that applies: "Volume", "Alias", "Application" (an ".app" package),
//   "Bundle", "Framework", "Plug-in", "Kernel Extension" (the other packages, by extension;
//   "Bundle" also for a package by its Finder flags), "Folder"; for a file by its extension: ".txt" "Plain Text Document", ".xml" "XML Document",
//   ".html" and ".htm" "HTML Document", ".csv" "Comma-Separated Values", ".zip" "ZIP Archive";
//   else "Unix Executable File" for a file that someone may execute and "Document" otherwise.
// - the record: flags (asked for with any of kLSRequestBasicFlagsOnly, kLSRequestAppTypeFlags,
//   kLSRequestAllFlags), file type and creator from the Finder information (kLSRequestTypeCreator);
//   no strings are handed out (extension and icon file name stay 0), nor kind IDs.
//
// Failures are the File Manager's result codes of the reference (Catalog::Resolve).

#include <cstdint>
#include <string>

#include "platform/MacFSStructures.h"

class MemoryBlock;

namespace LaunchServices {

int32_t CopyItemInfo(const MemoryBlock& ref, uint32_t whichInfo, MacFS::LSItemInfoRecord& record);
int32_t CopyKindString(const MemoryBlock& ref, std::string& kind);

}  // namespace LaunchServices
