/*
 * Composes the exception's message from text, place and file name, and keeps the three parts for
 * separate queries.
 */
#include "core/KeltoException.h"

#include "platform/FolderItem.h"

namespace {

std::string composeMessage(const std::string& msg, const std::string& where, const FolderItem* file) {
    std::string message = msg;
    if (!where.empty()) {
        message += " (in class: " + where + ")";
    }
    if (file != nullptr) {
        message += " (file: " + file->Name() + ")";
    }
    return message;
}

}  // namespace

// The base class is initialised before the members, so the message is composed while the arguments
// are still whole; only then are they moved away.
KeltoException::KeltoException(std::string msg, std::string where, std::shared_ptr<FolderItem> file)
    : RuntimeException(composeMessage(msg, where, file.get())),
      mMsg(std::move(msg)),
      mWhere(std::move(where)),
      mFile(std::move(file)) {}
