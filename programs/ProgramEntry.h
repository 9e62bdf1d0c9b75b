// The body of a desktop program, which the platform's entry point calls:
// main on Linux, wWinMain (a program of the graphical subsystem) on Windows.
// Neither reads the command line.
#pragma once

int ProgramMain();
