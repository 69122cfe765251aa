/*
 * Builds the file type for translation files and registers it inside a static's initialiser, so
 * both happen once, whichever function is called first.
 */
#include "translation/FileTypesWendle.h"

namespace FileTypesWendle {

void Initialize() { WendleFile(); }

std::shared_ptr<FileType> WendleFile() {
    static const std::shared_ptr<FileType> pWendleFile = [] {
        auto type = std::make_shared<FileType>();
        type->Name = "Wendle File";
        type->Extensions = ".rbl";
        type->MacType = "Wndl";
        type->MacCreator = "????";
        FileTypeRegistry::Register(type);
        return type;
    }();
    return pWendleFile;
}

}  // namespace FileTypesWendle
