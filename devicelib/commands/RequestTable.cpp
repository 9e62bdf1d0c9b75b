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

// Rows whose operation is not the interpreter: they carry only their id.
constexpr RequestRow Own(int id, Special special) { return RequestRow{.id = id, .special = special}; }

constexpr std::array kRows{
    Row(1, 0x0001, Set, B0, B184, NoData, 5000, 0, NoResults),
    Row(8, 0x0006, Get, B0, B184, NoData, 5000, 16, Results(R(8, 23, 4, 19), Terminate(20))),
    Own(133, Special::FirmwareTransfer),
    Row(153, 0x0B05, Set, B0, B184, NoData, 20000, 1, Results(R(8, 1))),
    Own(168, Special::Raw),
};

template <std::size_t Index>
std::int32_t RowOperation(DeviceChannel& channel, CommandParams* params) {
    return RunRequestRow(kRows[Index], channel, params);
}

template <std::size_t Index>
constexpr RequestEntry EntryFor() {
    constexpr RequestRow row = kRows[Index];
    if constexpr (row.special == Special::FirmwareTransfer) return {row.id, &FirmwareTransferRequest};
    if constexpr (row.special == Special::Raw) return {row.id, &RawRequest};
    return {row.id, &RowOperation<Index>};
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
