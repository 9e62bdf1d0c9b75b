#include <windows.h>

#include "programs/ProgramEntry.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
    return ProgramMain();
}
