#pragma once
// The one exception of the project-file library: every data error, refused call and failed file
// operation raises it. Its message has one fixed form: the text, then " (in class: <where>)"
// when a class name is given, then " (file: <file name>)" when a file is given. The library's
// entry reports it to the user by that message.
//
// Broken internal invariants do not come here: they go to Exceptions::Assert.

#include <memory>
#include <string>

#include "platform/RuntimeException.h"

class FolderItem;

class KeltoException : public RuntimeException {
public:
    // `where` names the raising class ("KeltoDataRef"), class and method
    // ("KeltoItem.GetProperty"), a method alone, or nothing. `file` may be nullptr. The message
    // records the file's name as it is now. Accepts every combination; raises nothing itself.
    KeltoException(std::string msg, std::string where, std::shared_ptr<FolderItem> file);

    const std::string& Msg() const noexcept { return mMsg; }      // the text as given
    const std::string& Where() const noexcept { return mWhere; }  // the class name as given
    const std::shared_ptr<FolderItem>& File() const noexcept { return mFile; }  // nullptr when none

private:
    std::string mMsg;
    std::string mWhere;
    // File references are fixed to their path once made, so sharing the caller's is as good as a
    // new one made from it.
    std::shared_ptr<FolderItem> mFile;
};
