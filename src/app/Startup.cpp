#include "app/Startup.h"

#include "app/App.h"
#include "app/MainWindow.h"

namespace Startup {

void RegisterFileTypes() {
    // FILE TYPES HOOK: the translation file type (FileTypesWendle), then the six project file
    // types (FileTypesPrjItems) and the four general ones (FileTypesGeneral) are registered here
    // once their modules exist.
}

int Run(int argc, char** argv) {
    RegisterFileTypes();
    App app(argc, argv);
    MainWindow::Instance();
    // Qt has taken its own options out of argv; what is left names documents.
    for (int i = 1; i < argc; ++i) {
        app.PostOpenDocument(argv[i]);
    }
    return App::exec();
}

}  // namespace Startup
