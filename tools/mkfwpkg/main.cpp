// mkfwpkg: makes firmware images and packages.
//
//   mkfwpkg sample OUT [--small]     the sample package that the build embeds
//   mkfwpkg image OUT [options]      one image (sound, or broken on purpose)
//   mkfwpkg package OUT IMAGE...     images back to back
//   mkfwpkg seeds DIR                a small fuzz seed corpus
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fwbuild/FwBuild.h"

namespace {

using oskiva::fwbuild::Bytes;
namespace fb = oskiva::fwbuild;

constexpr int kUsageError = 64;

const char* const kUsage =
    "usage: mkfwpkg sample OUT [--small]\n"
    "       mkfwpkg image OUT [--type N] [--version TEXT] [--body-length N | --body FILE] [--seed N]\n"
    "                         [--key0 X] [--key1 X] [--device-word X] [--format N] [--magic ABCD]\n"
    "                         [--length-field X] [--body-crc X] [--header-crc X]\n"
    "       mkfwpkg package OUT IMAGE...\n"
    "       mkfwpkg seeds DIR\n"
    "Numbers may be decimal or 0x-prefixed hexadecimal. The image's body is\n"
    "pseudo-random (from --seed) unless --body names a file of the unscrambled body.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::uint64_t ParseNumber(std::string_view option, const std::string& text, std::uint64_t max) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || value > max || text[0] == '-') {
        throw UsageError(std::string(option) + ": not a number in range: " + text);
    }
    return value;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes MakeImage(const std::vector<std::string>& args) {
    fb::ImageRecipe recipe = fb::SampleImageRecipe(oskiva::IMAGE_TYPE_NORMAL, 0);
    std::uint64_t bodyLength = 1024;
    std::uint64_t seed = 1;
    std::string bodyFile;
    std::int64_t type = oskiva::IMAGE_TYPE_NORMAL;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) throw UsageError(option + ": missing value");
        const std::string& value = args[++i];
        constexpr std::uint64_t u32 = 0xFFFFFFFFu;
        constexpr std::uint64_t u16 = 0xFFFFu;
        if (option == "--type") {
            type = static_cast<std::int64_t>(ParseNumber(option, value, 3));
        } else if (option == "--version") {
            recipe.version = value;
        } else if (option == "--body-length") {
            bodyLength = ParseNumber(option, value, 64u << 20);
        } else if (option == "--body") {
            bodyFile = value;
        } else if (option == "--seed") {
            seed = ParseNumber(option, value, UINT64_MAX);
        } else if (option == "--key0") {
            recipe.key0 = static_cast<std::uint32_t>(ParseNumber(option, value, u32));
        } else if (option == "--key1") {
            recipe.key1 = static_cast<std::uint32_t>(ParseNumber(option, value, u32));
        } else if (option == "--device-word") {
            recipe.deviceWord = static_cast<std::uint32_t>(ParseNumber(option, value, u32));
        } else if (option == "--format") {
            recipe.format = static_cast<std::uint32_t>(ParseNumber(option, value, u32));
        } else if (option == "--magic") {
            if (value.size() != 4) throw UsageError("--magic: four characters expected");
            recipe.magic = value;
        } else if (option == "--length-field") {
            recipe.lengthField = static_cast<std::uint32_t>(ParseNumber(option, value, u32));
        } else if (option == "--body-crc") {
            recipe.bodyCrc = static_cast<std::uint16_t>(ParseNumber(option, value, u16));
        } else if (option == "--header-crc") {
            recipe.headerCrc = static_cast<std::uint16_t>(ParseNumber(option, value, u16));
        } else {
            throw UsageError("unknown option " + option);
        }
    }
    if (recipe.version.size() > oskiva::kImageVersionSize) throw UsageError("--version: at most 12 characters");
    recipe.type = static_cast<oskiva::ImageType>(type);
    recipe.body = bodyFile.empty() ? fb::PseudoRandomBytes(bodyLength, seed) : ReadFile(bodyFile);
    return fb::BuildImage(recipe);
}

// Small inputs for the fuzz target fuzz_firmware: sound images and packages,
// and one of each kind of damage that the check and the walk tell apart.
void WriteSeeds(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    auto small = [](oskiva::ImageType type, std::uint32_t body) { return fb::SampleImageRecipe(type, body); };
    auto write = [&](const char* name, const Bytes& bytes) { WriteFile(dir / name, bytes); };

    write("package_sample_small", fb::BuildSamplePackage({512, 128, 1024}));
    for (oskiva::ImageType type = 0; type < 4; ++type) {
        write(("image_type" + std::to_string(type)).c_str(), fb::BuildImage(small(type, 256)));
    }
    fb::ImageRecipe recipe = small(oskiva::IMAGE_TYPE_DSPMAIN, 250);  // a partial final word
    write("image_partial_word", fb::BuildImage(recipe));
    recipe = small(oskiva::IMAGE_TYPE_NORMAL, 256);
    recipe.key0 = recipe.key1 = 0;
    write("image_unscrambled", fb::BuildImage(recipe));
    recipe = small(oskiva::IMAGE_TYPE_NORMAL, 256);
    recipe.format = 2;
    write("image_format2", fb::BuildImage(recipe));
    recipe = small(oskiva::IMAGE_TYPE_DSPBOOT, 256);
    recipe.lengthField = 256 + 48;
    write("image_length_counts_header", fb::BuildImage(recipe));
    recipe = small(oskiva::IMAGE_TYPE_NORMAL, 256);
    recipe.bodyCrc = static_cast<std::uint16_t>(fb::BuildImage(recipe)[40] ^ 1);
    write("image_bad_body_crc", fb::BuildImage(recipe));
    recipe = small(oskiva::IMAGE_TYPE_NORMAL, 256);
    recipe.headerCrc = 0;
    write("image_bad_header_crc", fb::BuildImage(recipe));
    recipe = small(oskiva::IMAGE_TYPE_NORMAL, 256);
    recipe.magic = "ABCD";
    write("image_unknown_magic", fb::BuildImage(recipe));

    Bytes truncated = fb::BuildSamplePackage({256, 64, 512});
    truncated.resize(truncated.size() - 100);
    write("package_truncated", truncated);
    const Bytes five[] = {fb::BuildImage(small(0, 64)), fb::BuildImage(small(1, 64)), fb::BuildImage(small(2, 64)),
                          fb::BuildImage(small(3, 64)), fb::BuildImage(small(1, 64))};
    write("package_five_images", fb::BuildPackage(five));
    Bytes broken = fb::BuildSamplePackage({256, 64, 512});
    broken[48 + 256 + 48 + 10] ^= 0x40;  // one body byte of the DspBoot image
    write("package_damaged_body", broken);
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() < 2) throw UsageError(command + ": missing output");
    const std::string& out = args[1];
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    if (command == "sample") {
        if (rest.size() > 1 || (rest.size() == 1 && rest[0] != "--small")) throw UsageError("sample: unexpected argument");
        WriteFile(out, fb::BuildSamplePackage(rest.empty() ? fb::kSampleLayout : fb::kSmallSampleLayout));
    } else if (command == "image") {
        WriteFile(out, MakeImage(rest));
    } else if (command == "package") {
        if (rest.empty()) throw UsageError("package: no images");
        std::vector<Bytes> images;
        for (const auto& path : rest) images.push_back(ReadFile(path));
        WriteFile(out, fb::BuildPackage(images));
    } else if (command == "seeds") {
        if (!rest.empty()) throw UsageError("seeds: unexpected argument");
        WriteSeeds(out);
    } else {
        throw UsageError("unknown command " + command);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "mkfwpkg: " << e.what() << "\n" << kUsage;
        return kUsageError;
    } catch (const std::exception& e) {
        std::cerr << "mkfwpkg: " << e.what() << "\n";
        return 1;
    }
}
