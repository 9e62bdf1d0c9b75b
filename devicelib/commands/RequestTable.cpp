// The catalogue of the device command set, transcribed once as constant rows,
// and the request table that DeviceChannel::Execute walks, generated from it.
#include "devicelib/commands/RequestTable.h"

#include <algorithm>
#include <utility>

#include "devicelib/FirmwareTransfer.h"
#include "devicelib/commands/Catalogue.h"
#include "devicelib/commands/RequestOperation.h"

namespace oskiva {
namespace commands {
namespace {

// Notation of the rows, close to the catalogue's own: bF-L is B(F, L),
// rF-L → bG-H is R(F, L, G, H), 0 → bN is Terminate(N).
constexpr Kind Set = Kind::Set;
constexpr Kind Get = Kind::Get;
constexpr Source Zero = Source::Zero;
constexpr Source B0 = Source::B0;
constexpr Source B184 = Source::B184;

constexpr ByteRange B(int first, int last) {
    if (last < first) throw "block range runs backwards";
    return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(last - first + 1)};
}
constexpr ByteRange B(int only) { return B(only, only); }

constexpr Placement R(int replyFirst, int replyLast, int blockFirst, int blockLast) {
    if (replyLast - replyFirst != blockLast - blockFirst || replyLast < replyFirst) throw "ranges differ in length";
    return {static_cast<std::uint16_t>(replyFirst), static_cast<std::uint8_t>(blockFirst),
            static_cast<std::uint8_t>(replyLast - replyFirst + 1)};
}
constexpr Placement R(int reply, int block) { return R(reply, reply, block, block); }
constexpr Placement Terminate(int block) { return {kTerminator, static_cast<std::uint8_t>(block), 1}; }

template <typename... Ranges>
constexpr std::array<ByteRange, 2> Data(Ranges... ranges) { return {ranges...}; }
constexpr std::array<ByteRange, 2> NoData{};

template <typename... Placements>
constexpr std::array<Placement, 8> Results(Placements... placements) { return {placements...}; }
constexpr std::array<Placement, 8> NoResults{};

constexpr RequestRow Row(int id, int code, Kind kind, Source value, Source target, std::array<ByteRange, 2> data,
                         int timeoutMs, int replyLength, std::array<Placement, 8> results) {
    return {id, static_cast<std::uint16_t>(code), kind, value, target, data, timeoutMs,
            static_cast<std::uint16_t>(replyLength), results};
}

// Where the count n of the variable-length rows lies, and the largest n its
// format carries: 0x0800/0x0802 must keep 6 + n within the 16-bit data
// length; 0x0807's data must stay inside the block; the others count in one byte.
constexpr CountField kCountAtB8{.blockByte = 8, .width = 2, .largest = 65529};
constexpr CountField kCountAtB0{.blockByte = 0, .width = 2, .largest = 186, .blockTailFirst = 2};
constexpr CountField kCountAtB2{.blockByte = 2, .width = 1, .largest = 255};
constexpr CountField kCountAtB4{.blockByte = 4, .width = 1, .largest = 255};

// Rows whose operation is not the interpreter: they carry only their id.
constexpr RequestRow Own(int id, Special special) { return RequestRow{.id = id, .special = special}; }

// The catalogue, one row per request, in table order. Columns: id, code,
// kind, value byte, target byte, request data, time-out (ms), reply data
// length, results into the block.
constexpr std::array kRows{
    // Code group 0x00.
    Row(0, 0x0000, Get, B0, B184, Data(B(1, 3)), 5000, 3, Results(R(8, 10, 4, 6))),
    Row(1, 0x0001, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(2, 0x0001, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(3, 0x0002, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(4, 0x0002, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(5, 0x0003, Set, Zero, B184, NoData, 5000, 0, NoResults),
    Row(6, 0x0004, Set, B0, B184, NoData, 60000, 0, NoResults),
    Row(7, 0x0005, Get, Zero, B184, NoData, 5000, 76,
        Results(R(8, 47, 0, 39), Terminate(40), R(48, 51, 41, 44), Terminate(45), R(52, 67, 46, 61), Terminate(62),
                R(68, 83, 63, 78), Terminate(79))),
    Row(8, 0x0006, Get, B0, B184, NoData, 5000, 16, Results(R(8, 23, 4, 19), Terminate(20))),
    Row(9, 0x0007, Get, Zero, B184, NoData, 5000, 8, Results(R(8, 15, 0, 7))),
    Row(10, 0x0009, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(11, 0x000A, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(12, 0x000A, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(13, 0x000C, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(14, 0x000D, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(15, 0x000D, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(16, 0x000F, Set, Zero, B184, Data(B(0, 3)), 5000, 0, NoResults),
    Row(17, 0x000F, Get, Zero, B184, NoData, 5000, 4, Results(R(8, 11, 0, 3))),
    Row(18, 0x0010, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(19, 0x0010, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(20, 0x0011, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(21, 0x0011, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(22, 0x0013, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(23, 0x0013, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(24, 0x0015, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(25, 0x0015, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(26, 0x0016, Set, B0, B184, NoData, 5000, 0, NoResults).With(Special::StreamCallback),
    Row(27, 0x0016, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(28, 0x0017, Set, Zero, B184, Data(B(0, 1)), 5000, 0, NoResults),
    Row(29, 0x0017, Get, Zero, B184, NoData, 5000, 2, Results(R(8, 9, 0, 1))),
    Row(30, 0x0018, Set, Zero, B184, Data(B(0, 3)), 5000, 0, NoResults),
    Row(31, 0x0018, Get, Zero, B184, NoData, 5000, 4, Results(R(8, 11, 0, 3))),
    Row(32, 0x0019, Set, Zero, B184, NoData, 5000, 0, NoResults),
    Row(35, 0x0030, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(36, 0x0030, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(37, 0x0031, Get, Zero, B184, NoData, 5000, 27, Results(R(8, 10, 0, 2), R(11, 34, 4, 27))),
    Row(38, 0x0032, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(39, 0x0032, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(33, 0x001C, Set, Zero, B184, Data(B(0, 19)), 5000, 0, NoResults),
    Row(34, 0x001C, Get, Zero, B184, NoData, 5000, 20, Results(R(8, 27, 0, 19), Terminate(20))),

    // Code groups 0x01 to 0x03.
    Row(40, 0x0100, Set, Zero, B184, NoData, 5000, 0, NoResults),
    Row(41, 0x0101, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(42, 0x0101, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(43, 0x0102, Set, B0, B184, Data(B(2, 3)), 5000, 0, NoResults),
    Row(44, 0x0102, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(45, 0x0103, Set, B0, B184, Data(B(2, 3)), 5000, 0, NoResults),
    Row(46, 0x0103, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(47, 0x0104, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(48, 0x0104, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(49, 0x0105, Set, B0, B184, Data(B(2, 3)), 5000, 0, NoResults),
    Row(50, 0x0105, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(51, 0x0106, Set, B0, B184, Data(B(1, 2), B(4, 19)), 5000, 0, NoResults),
    Row(52, 0x0106, Get, B0, B184, Data(B(1)), 5000, 18, Results(R(8, 9, 1, 2), R(10, 25, 4, 19))),
    Row(53, 0x0107, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(54, 0x0107, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(55, 0x0108, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(56, 0x0108, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(57, 0x0109, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(58, 0x0109, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(59, 0x010A, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(60, 0x010A, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(61, 0x010C, Set, Zero, B184, Data(B(0, 1)), 5000, 0, NoResults),
    Row(62, 0x010C, Get, Zero, B184, NoData, 5000, 2, Results(R(8, 9, 0, 1))),
    Row(63, 0x010D, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(64, 0x010D, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(65, 0x010E, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(66, 0x010E, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(67, 0x010F, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(68, 0x010F, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(69, 0x0110, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(70, 0x0110, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(71, 0x0111, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(72, 0x0111, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(73, 0x0112, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(74, 0x0112, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(75, 0x0114, Set, B0, Zero, NoData, 5000, 0, NoResults),
    Row(76, 0x0114, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(77, 0x0115, Set, B0, Zero, NoData, 5000, 0, NoResults),
    Row(78, 0x0115, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(79, 0x0121, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(80, 0x0121, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(81, 0x0122, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(82, 0x0122, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(83, 0x0123, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(84, 0x0123, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(85, 0x0200, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(86, 0x0201, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(87, 0x0202, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(88, 0x0203, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(89, 0x0204, Get, B0, B184, NoData, 5000, 0, NoResults).With(Special::BulkRead),
    Row(90, 0x0205, Get, B0, B184, NoData, 5000, 0, NoResults).With(Special::BulkRead),
    Row(91, 0x0206, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(92, 0x0207, Get, Zero, Zero, NoData, 5000, 5, Results(R(8, 12, 0, 4))),
    Row(93, 0x0300, Get, Zero, B184, NoData, 5000, 4, Results(R(8, 11, 0, 3))),
    Row(94, 0x0301, Get, Zero, B184, Data(B(0, 3)), 5000, 180, Results(R(12, 187, 4, 179), Terminate(180))),
    Row(95, 0x0302, Set, Zero, B184, NoData, 60000, 0, NoResults),
    Row(96, 0x0303, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(97, 0x0303, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(98, 0x0304, Get, B0, B184, NoData, 30000, 0, NoResults).With(Special::BulkRead),

    // Code group 0x08. The block transfers carry n bytes of the caller
    // buffer behind their parameters; reply data lengths are the fixed part.
    Row(104, 0x0800, Set, B0, B184, Data(B(4, 9)), 120000, 0, NoResults).With(Special::BufferOut, kCountAtB8),
    Row(105, 0x0800, Get, B0, B184, Data(B(4, 9)), 30000, 6, NoResults).With(Special::BufferIn, kCountAtB8),
    Row(106, 0x0801, Set, B0, B184, Data(B(1, 2)), 5000, 0, NoResults),
    Row(107, 0x0801, Get, B0, B184, Data(B(1)), 5000, 2, Results(R(9, 2))),
    Row(108, 0x0802, Set, B0, B184, Data(B(4, 9)), 120000, 0, NoResults).With(Special::BufferOut, kCountAtB8),
    Row(109, 0x0802, Get, B0, B184, Data(B(4, 9)), 30000, 6, NoResults).With(Special::BufferIn, kCountAtB8),
    Row(110, 0x0803, Set, B0, B184, Data(B(1, 2)), 5000, 0, NoResults),
    Row(111, 0x0803, Get, B0, B184, Data(B(1)), 5000, 2, Results(R(9, 2))),
    Row(112, 0x0804, Set, B0, B184, Data(B(4, 6)), 5000, 0, NoResults),
    Row(113, 0x0805, Set, B0, B184, Data(B(1, 2), B(4, 5)), 5000, 0, NoResults),
    Row(114, 0x0806, Set, Zero, B184, Data(B(0)), 5000, 0, NoResults),
    Row(115, 0x0807, Set, Zero, B184, NoData, 5000, 0, NoResults).With(Special::BlockOut, kCountAtB0),
    Row(116, 0x0808, Set, B0, B184, Data(B(2, 3)), 5000, 0, NoResults),
    Row(117, 0x0808, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(118, 0x0809, Set, B0, B184, Data(B(2, 3)), 5000, 0, NoResults),
    Row(119, 0x0809, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(120, 0x080A, Set, Zero, B184, Data(B(0)), 5000, 0, NoResults),
    Row(121, 0x080A, Get, Zero, B184, NoData, 5000, 1, Results(R(8, 0))),
    Row(122, 0x080B, Set, B0, Zero, Data(B(1, 2)), 5000, 0, NoResults).With(Special::BufferOut, kCountAtB2),
    Row(123, 0x080B, Get, B0, Zero, Data(B(1, 2)), 5000, 2, Results(R(8, 9, 1, 2)))
        .With(Special::BufferIn, kCountAtB2),
    Row(124, 0x080C, Get, Zero, Zero, NoData, 5000, 48, Results(R(8, 55, 0, 47))),
    Row(125, 0x080D, Set, Zero, Zero, Data(B(0, 2)), 5000, 0, NoResults),
    Row(126, 0x080D, Get, Zero, Zero, Data(B(0)), 5000, 2, Results(R(8, 0), R(9, 2))),
    Row(127, 0x080E, Set, B0, Zero, Data(B(2, 4)), 5000, 0, NoResults).With(Special::BufferOut, kCountAtB4),
    Row(128, 0x080E, Get, B0, Zero, Data(B(2, 4)), 5000, 3, Results(R(8, 9, 2, 3)))
        .With(Special::BufferIn, kCountAtB4),
    Row(129, 0x080F, Set, Zero, Zero, Data(B(0, 3)), 5000, 0, NoResults),
    Row(130, 0x080F, Get, Zero, Zero, NoData, 5000, 4, Results(R(8, 11, 0, 3))),
    Row(131, 0x0810, Get, Zero, Zero, NoData, 5000, 4, Results(R(8, 11, 0, 3))),
    Row(132, 0x0811, Set, Zero, B184, Data(B(0, 3)), 5000, 0, NoResults),

    Own(133, Special::FirmwareTransfer),

    // Code groups 0x0A, 0x0B, 0x0E and 0xF0.
    Row(134, 0x0A00, Set, Zero, B184, NoData, 5000, 0, NoResults),
    Row(135, 0x0A01, Set, B0, B184, Data(B(1, 16)), 5000, 0, NoResults),
    Row(136, 0x0A01, Get, B0, B184, NoData, 5000, 16, Results(R(8, 23, 1, 16), Terminate(17))),
    Row(137, 0x0A02, Set, Zero, B184, Data(B(0, 3)), 5000, 0, NoResults),
    Row(138, 0x0A02, Get, Zero, B184, NoData, 5000, 4, Results(R(8, 11, 0, 3))),
    Row(139, 0x0A03, Set, B0, B184, Data(B(1, 3)), 5000, 0, NoResults),
    Row(140, 0x0A03, Get, B0, B184, Data(B(1)), 5000, 3, Results(R(9, 10, 2, 3))),
    Row(141, 0x0A04, Set, B0, B184, Data(B(2, 3)), 5000, 0, NoResults),
    Row(142, 0x0A04, Get, B0, B184, NoData, 5000, 2, Results(R(8, 9, 2, 3))),
    Row(143, 0x0A05, Get, Zero, B184, NoData, 5000, 16,
        Results(R(8, 15, 0, 7), R(16, 17, 8, 9), R(18, 21, 11, 14), R(22, 23, 15, 16))),
    Row(144, 0x0A06, Set, Zero, B184, Data(B(0, 15)), 5000, 0, NoResults),
    Row(145, 0x0A06, Get, Zero, B184, NoData, 5000, 16, Results(R(8, 23, 0, 15), Terminate(16))),
    Row(146, 0x0A07, Get, Zero, B184, NoData, 5000, 1, Results(R(8, 0))),
    Row(147, 0x0B00, Set, Zero, B184, Data(B(0, 1)), 5000, 0, NoResults),
    Row(148, 0x0B01, Set, B0, B184, Data(B(1, 3)), 5000, 0, NoResults),
    Row(149, 0x0B02, Set, B0, B184, Data(B(1, 2), B(4, 7)), 5000, 0, NoResults),
    Row(150, 0x0B03, Set, B0, B184, Data(B(1, 3)), 5000, 0, NoResults),
    Row(151, 0x0B03, Get, B0, B184, Data(B(1)), 5000, 3, Results(R(9, 10, 2, 3))),
    Row(152, 0x0B04, Set, B0, B184, NoData, 20000, 1, Results(R(8, 1))),
    Row(153, 0x0B05, Set, B0, B184, NoData, 20000, 1, Results(R(8, 1))),
    Row(154, 0x0B06, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(155, 0x0B06, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 1))),
    Row(156, 0x0B07, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(157, 0x0B08, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(158, 0x0E02, Get, Zero, B184, NoData, 5000, 36,
        Results(R(8, 23, 0, 15), Terminate(16), R(24, 43, 17, 36), Terminate(37))),
    Row(159, 0x0E03, Set, Zero, B184, NoData, 5000, 0, NoResults),
    Row(160, 0xF003, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(161, 0xF003, Get, B0, B184, NoData, 5000, 1, Results(R(8, 1))),
    Row(162, 0xF008, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(163, 0xF008, Get, Zero, B184, NoData, 5000, 0, Results(R(3, 0))),
    Row(164, 0xF009, Get, Zero, B184, NoData, 5000, 7, Results(R(8, 14, 0, 6))),
    Row(165, 0xF00B, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(166, 0xF00C, Set, B0, B184, Data(B(1)), 5000, 0, NoResults),
    Row(167, 0xF00D, Get, Zero, B184, NoData, 5000, 4, Results(R(8, 11, 0, 3))),

    Own(168, Special::Raw),
};

// The table order of the ids: 0-32, 35-39, 33, 34, 40-98, 104-168.
constexpr std::array<std::int32_t, 164> TableOrder() {
    std::array<std::int32_t, 164> ids{};
    std::size_t next = 0;
    const auto append = [&](int first, int last) {
        for (int id = first; id <= last; ++id) ids[next++] = id;
    };
    append(0, 32);
    append(35, 39);
    append(33, 34);
    append(40, 98);
    append(104, 168);
    return ids;
}

constexpr bool InsideBlock(std::size_t first, std::size_t count) { return first + count <= kCommandBlockSize; }

// A placement reads the reply's value byte or its fixed data part, and writes
// inside the block.
constexpr bool PlacementFits(const Placement& p, std::size_t replyLength) {
    if (p.count == 0) return true;
    if (p.replyFirst == kTerminator) return p.count == 1 && InsideBlock(p.blockFirst, 1);
    const bool fromValueByte = p.replyFirst == 3 && p.count == 1;
    const bool fromData = p.replyFirst >= 8 && p.replyFirst + p.count <= 8 + replyLength;
    return (fromValueByte || fromData) && InsideBlock(p.blockFirst, p.count);
}

// Variable rows keep the whole message within the 16-bit data length, and a
// block tail within the block.
constexpr bool CountFits(const RequestRow& row) {
    switch (row.special) {
    case Special::BufferOut:
        return FixedDataLength(row) + row.count.largest <= 0xFFFF && InsideBlock(row.count.blockByte, row.count.width);
    case Special::BufferIn:
        return row.replyLength + row.count.largest <= 0xFFFF && InsideBlock(row.count.blockByte, row.count.width);
    case Special::BlockOut:
        return InsideBlock(row.count.blockTailFirst, row.count.largest) &&
               InsideBlock(row.count.blockByte, row.count.width);
    default:
        return row.count.width == 0;
    }
}

constexpr bool CatalogueIsConsistent() {
    if (kRows.size() != TableOrder().size()) return false;
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const RequestRow& row = kRows[i];
        if (row.id != TableOrder()[i]) return false;
        for (const ByteRange& range : row.data) {
            if (!InsideBlock(range.first, range.count)) return false;
        }
        for (const Placement& placement : row.results) {
            if (!PlacementFits(placement, row.replyLength)) return false;
        }
        if (!CountFits(row)) return false;
    }
    return true;
}
static_assert(CatalogueIsConsistent(), "a catalogue row is out of order or reaches outside block or reply");

// A table operation is a plain function pointer without context, so each row
// gets an instantiation of the one interpreter bound to that row.
template <std::size_t Index>
std::int32_t RowOperation(RequestContext& channel, CommandParams* params) {
    return RunRequestRow(kRows[Index], channel, params);
}

template <std::size_t Index>
constexpr RequestEntry EntryFor() {
    constexpr RequestRow row = kRows[Index];
    if constexpr (row.special == Special::FirmwareTransfer) {
        return {row.id, &FirmwareTransferRequest};
    } else if constexpr (row.special == Special::Raw) {
        return {row.id, &RawRequest};
    } else {
        return {row.id, &RowOperation<Index>};
    }
}

template <std::size_t... Index>
constexpr std::array<RequestEntry, sizeof...(Index)> MakeEntries(std::index_sequence<Index...>) {
    return {EntryFor<Index>()...};
}

constexpr auto kEntries = MakeEntries(std::make_index_sequence<kRows.size()>());

}  // namespace

std::span<const RequestRow> CatalogueRows() { return kRows; }

const RequestRow* FindRow(std::int32_t id) {
    const auto row = std::find_if(kRows.begin(), kRows.end(), [id](const RequestRow& r) { return r.id == id; });
    return row == kRows.end() ? nullptr : &*row;
}

}  // namespace commands

std::span<const RequestEntry> RequestTable() { return commands::kEntries; }

}  // namespace oskiva
