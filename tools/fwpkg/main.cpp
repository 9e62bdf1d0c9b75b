// oskiva-fwpkg: lists a firmware package image by image (type, version text,
// whole-image length, body CRC, check result).
//
//   oskiva-fwpkg [FILE]     FILE, or the package embedded in the program
//
// Exit code 0 when every image passes its check and the images fill the
// package exactly, 1 otherwise, 64 for a usage error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/Package.h"
#include "res/Resources.h"

namespace {

// The header's version text as it can be shown: anything unprintable as '?'.
std::string Printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        if (c < 0x20 || c > 0x7E) c = '?';
    }
    return shown;
}

int List(std::span<const std::uint8_t> package, const std::string& source) {
    std::printf("Firmware package: %s, %zu bytes\n", source.c_str(), package.size());
    const oskiva::PackageWalk walk = oskiva::WalkFirmwarePackage(package);
    std::printf("%-2s %-8s %-8s %-8s %8s %-9s %s\n", "#", "offset", "type", "version", "length", "body CRC", "check");
    int index = 0;
    for (const auto& image : walk.images) {
        std::printf("%-2d %-8zu %-8s %-8s %8u 0x%04X    %s\n", ++index, image.offset,
                    std::string(oskiva::ImageTypeLabel(image.type)).c_str(), Printable(image.headerVersion).c_str(),
                    static_cast<unsigned>(image.totalLength), static_cast<unsigned>(image.bodyCrc),
                    oskiva::LoadResultText(image.check));
    }
    if (walk.end != oskiva::WalkEnd::EndOfPackage) {
        std::printf("walk ended at offset %zu: %s (%zu bytes not walked)\n", walk.endOffset,
                    oskiva::WalkEndText(walk.end), package.size() - walk.endOffset);
    }
    const bool ok = walk.AllOk();
    std::printf("%d image%s, %s\n", index, index == 1 ? "" : "s", ok ? "all OK" : "NOT OK");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: oskiva-fwpkg [FILE]\n"
                             "Lists the images of a firmware package, by default the one embedded in the program.\n");
        return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 64;
    }
    if (argc == 2) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "oskiva-fwpkg: cannot read %s\n", argv[1]);
            return 1;
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return List(bytes, argv[1]);
    }
    const auto package = oskiva::res::FindResource(oskiva::res::kTypeBinary, oskiva::res::kFirmwarePackageId);
    if (!package) {
        std::fprintf(stderr, "oskiva-fwpkg: the program carries no firmware package\n");
        return 1;
    }
    return List(*package, "embedded resource BIN 131");
}
