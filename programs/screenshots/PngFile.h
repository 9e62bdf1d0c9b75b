// A picture as a PNG file: 8-bit RGB, no filter, the image data in stored
// (uncompressed) deflate blocks. Enough for the screenshot program on a
// platform without an image library; any PNG reader opens it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace oskiva {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top to bottom, red, green, blue per pixel
};

// The PNG file's bytes; empty when the image's size does not match its pixels
// or is zero.
std::vector<std::uint8_t> EncodePng(const RgbImage& image);

// Writes EncodePng's bytes to `file`; false when there are none or the file
// cannot be written.
bool WritePng(const std::filesystem::path& file, const RgbImage& image);

}  // namespace oskiva
