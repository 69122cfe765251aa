#include "app/Startup.h"

#include "app/App.h"
#include "app/MainWindow.h"
#include "foundation/FileTypes.h"
#include "translation/FileTypesWendle.h"

namespace Startup {

void RegisterFileTypes() {
    FileTypesWendle::Initialize();
    FileTypesPrjItems::Initialize();
    FileTypesGeneral::Initialize();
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
