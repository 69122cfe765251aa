#pragma once
// The program's start-up: file types, application object, main window, then the event loop.

namespace Startup {

// Registers the translation file type, the six project file types and the four general ones, in
// that order; each only once per process.
void RegisterFileTypes();

// Runs the program: registers the file types, creates the application object, shows the main
// window, queues the documents named on the command line as open-document requests (in their
// order, after the main window is up) and runs the event loop. Answers the exit code.
int Run(int argc, char** argv);

}  // namespace Startup
