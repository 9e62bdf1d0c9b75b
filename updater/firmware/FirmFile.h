// CFirmFile: the check of one firmware image, which keeps a copy of the image
// it accepts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "updater/firmware/Image.h"

namespace oskiva {

// Result of CFirmFile::Load.
using ImageLoadResult = std::int32_t;
inline constexpr ImageLoadResult LOAD_OK = 0;            // accepted; the object holds its copy
inline constexpr ImageLoadResult LOAD_NO_MEMORY = -1;
inline constexpr ImageLoadResult LOAD_MALFORMED = -5;    // short, unknown magic, format, length
inline constexpr ImageLoadResult LOAD_HEADER_CRC = -7;
inline constexpr ImageLoadResult LOAD_BODY_CRC = -8;

// A short English description of a load result ("OK", "body CRC mismatch"),
// for diagnostics and tools.
const char* LoadResultText(ImageLoadResult result);

class CFirmFile {
public:
    CFirmFile() = default;
    CFirmFile(const CFirmFile&) = delete;
    CFirmFile& operator=(const CFirmFile&) = delete;
    virtual ~CFirmFile();

    // Checks the image at `image`, reading nothing outside [image, image + available)
    // whatever its header says. On LOAD_OK the object keeps a copy of the
    // whole image as stored (scrambled). On failure the earlier copy stays,
    // except that the type is set as soon as the magic is recognised.
    ImageLoadResult Load(const std::uint8_t* image, std::size_t available);

    ImageType GetType() const { return type_; }

    // The version buffer's first 8 bytes: four characters, then NULs.
    void GetVersionText(char out[8]) const;

    // The kept copy (header and stored body), empty before the first success.
    std::span<const std::uint8_t> GetImage() const { return image_; }
    std::uint32_t GetTotalLength() const { return totalLength_; }
    std::uint16_t GetBodyCrc() const { return bodyCrc_; }

private:
    ImageType type_ = IMAGE_TYPE_NONE;
    std::vector<std::uint8_t> image_;
    std::uint32_t totalLength_ = 0;
    std::uint16_t bodyCrc_ = 0;
    std::array<char, 10> version_{};
};

}  // namespace oskiva
