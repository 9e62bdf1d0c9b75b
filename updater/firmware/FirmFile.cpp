#include "updater/firmware/FirmFile.h"

#include <algorithm>
#include <limits>
#include <new>

#include "updater/firmware/Crc16.h"

namespace oskiva {
namespace {

// Crc16 of the descrambled body. The body is descrambled piece by piece in a
// fixed buffer rather than in a scratch copy of the whole body: the CRC
// continues from piece to piece through its seed, and every piece starts at a
// multiple of 8 bytes, so each starts with key word 0 as the whole body would.
// The result is the same and nothing is allocated.
std::uint16_t DescrambledBodyCrc(const std::uint8_t* body, std::size_t length, std::uint32_t key0,
                                 std::uint32_t key1) {
    constexpr std::size_t kPiece = 4096;
    static_assert(kPiece % 8 == 0);
    std::uint8_t piece[kPiece];
    std::uint16_t crc = 0;
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(kPiece, length - done);
        std::copy_n(body + done, n, piece);
        DescrambleWords(piece, n, key0, key1);
        crc = Crc16(piece, n, crc);
        done += n;
    }
    return crc;
}

}  // namespace

const char* LoadResultText(ImageLoadResult result) {
    switch (result) {
    case LOAD_OK: return "OK";
    case LOAD_NO_MEMORY: return "out of memory";
    case LOAD_MALFORMED: return "malformed image";
    case LOAD_HEADER_CRC: return "header CRC mismatch";
    case LOAD_BODY_CRC: return "body CRC mismatch";
    default: return "failed";
    }
}

CFirmFile::~CFirmFile() = default;

ImageLoadResult CFirmFile::Load(const std::uint8_t* image, std::size_t available) {
    // 1. The header must be there.
    if (image == nullptr || available < kImageHeaderSize) return LOAD_MALFORMED;
    const ImageHeader header = ImageHeader::Parse(std::span<const std::uint8_t, kImageHeaderSize>(image, kImageHeaderSize));

    // 2. The header CRC comes before everything else the header says.
    if (Crc16(image, kHeaderCrcOffset, 0) != header.headerCrc) return LOAD_HEADER_CRC;

    // 3. The magic; the type is kept even when a later step fails.
    const ImageType type = header.Type();
    if (type == IMAGE_TYPE_NONE) return LOAD_MALFORMED;
    type_ = type;

    // 4. The format number.
    if (header.format != kImageFormat) return LOAD_MALFORMED;

    // 5. The whole-image length, computed in 64 bits so that field + 48
    // cannot wrap. Besides "more than the bytes given", a whole image shorter
    // than its own header (a type 0 or 1 field below 48) and one that a u32
    // cannot record are malformed too: everything read below lies inside
    // [image, image + whole) and so inside [image, image + available).
    const std::uint64_t whole = *WholeImageLength(type, header.length);
    if (whole < kImageHeaderSize || whole > available || whole > std::numeric_limits<std::uint32_t>::max()) {
        return LOAD_MALFORMED;
    }
    const std::uint8_t* body = image + kImageHeaderSize;
    const std::size_t bodyLength = static_cast<std::size_t>(whole) - kImageHeaderSize;

    // 6, 7. The body CRC, over the descrambled body. Images whose two key
    // words are zero store their body unscrambled: their CRC is computed over
    // the stored body and compared with offset 40 like every other image's.
    // (The original compared offset 40 with the header CRC at offset 46, two
    // unrelated numbers, and so rejected sound unscrambled images.)
    const std::uint16_t computed = (header.key0 != 0 || header.key1 != 0)
                                       ? DescrambledBodyCrc(body, bodyLength, header.key0, header.key1)
                                       : Crc16(body, bodyLength, 0);
    if (computed != header.bodyCrc) return LOAD_BODY_CRC;

    // 8, 9. Keep the image as stored. The earlier copy goes first; if the new
    // one cannot be had the object holds none.
    std::vector<std::uint8_t>().swap(image_);
    totalLength_ = 0;
    try {
        image_.assign(image, image + whole);
    } catch (const std::bad_alloc&) {
        return LOAD_NO_MEMORY;
    }
    totalLength_ = static_cast<std::uint32_t>(whole);
    bodyCrc_ = header.bodyCrc;
    version_.fill('\0');
    std::copy_n(header.version.begin(), 4, version_.begin());
    return LOAD_OK;
}

void CFirmFile::GetVersionText(char out[8]) const { std::copy_n(version_.begin(), 8, out); }

}  // namespace oskiva
