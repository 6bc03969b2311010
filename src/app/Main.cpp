// The launcher program: the application object does everything; its InitInstance returns when the run is over.
#include "app/OrvanceApp.h"

int main(int argc, char** argv) {
    theApp.SetArguments(argc, argv);
    theApp.InitInstance();
    return theApp.ExitInstance();
}
