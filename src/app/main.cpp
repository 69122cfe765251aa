// RbLocalizer: the program's entry.

#include <exception>
#include <iostream>

#include "app/Startup.h"

int main(int argc, char** argv) {
    try {
        return Startup::Run(argc, argv);
    } catch (const std::exception& error) {
        // Only start-up can get here: on the event loop the application object reports errors.
        std::cerr << "RbLocalizer could not start: " << error.what() << '\n';
        return 1;
    }
}
