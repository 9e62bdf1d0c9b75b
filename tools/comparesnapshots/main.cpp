// oskiva-compare-snapshots <folder A> <folder B>: compares the dialog-state
// snapshots of two screenshot runs (two toolkits, or two versions) stage by
// stage. Prints each stage's differing lines ("- " A only, "+ " B only) or
// the side a stage is missing from. Exit code 0 when equal, 1 when they
// differ or a folder is unreadable or empty, 64 on a wrong command line.
#include <cstdio>
#include <iostream>

#include "updater/ui/snapshot/SnapshotFormat.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: oskiva-compare-snapshots <folder A> <folder B>\n");
        return 64;
    }
    return oskiva::snapshot::CompareSnapshotFolders(argv[1], argv[2], std::cout) ? 0 : 1;
}
