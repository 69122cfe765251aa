#pragma once
// The file type of translation files, registered at start-up before the project file types.
// Its Mac type is "Wndl"; the files that WendleTranslationGroup::SaveToRBL writes get "RbLc".

#include <memory>

#include "foundation/FileTypes.h"

namespace FileTypesWendle {

// Makes and registers the translation file type; once.
void Initialize();

// "Wendle File": extension ".rbl", Mac type "Wndl", creator "????". Made and registered on first
// use; every call answers the same object.
std::shared_ptr<FileType> WendleFile();

}  // namespace FileTypesWendle
