#include "programs/ProgramEntry.h"

int main() { return ProgramMain(); }
