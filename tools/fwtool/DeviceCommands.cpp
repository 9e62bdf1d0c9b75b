// detect, versions, request and raw: one probe, one connection, a few requests.
#include <algorithm>
#include <vector>

#include "tools/fwtool/Commands.h"
#include "tools/fwtool/Hex.h"
#include "devicelib/AddressedDiscovery.h"
#include "devicelib/Message.h"
#include "devicelib/commands/Catalogue.h"

namespace oskiva::fwtool {

namespace {

constexpr std::size_t kBytesPerLine = 16;

// A run of consecutive bytes that a request changed.
struct ChangedRun {
    std::size_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

std::vector<ChangedRun> ChangedRuns(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
    std::vector<ChangedRun> runs;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (before[i] == after[i]) continue;
        if (runs.empty() || runs.back().offset + runs.back().bytes.size() != i) runs.push_back(ChangedRun{i, {}});
        runs.back().bytes.push_back(after[i]);
    }
    return runs;
}

// "  4: 31 2e 30 38", sixteen bytes a line.
std::string RunsText(const std::vector<ChangedRun>& runs) {
    std::string text;
    for (const ChangedRun& run : runs) {
        for (std::size_t start = 0; start < run.bytes.size(); start += kBytesPerLine) {
            const std::size_t count = std::min(kBytesPerLine, run.bytes.size() - start);
            text += "  " + std::to_string(run.offset + start) + ": " +
                    FormatHex(std::span(run.bytes).subspan(start, count)) + "\n";
        }
    }
    return text.empty() ? "  none\n" : text;
}

nlohmann::ordered_json RunsJson(const std::vector<ChangedRun>& runs) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ChangedRun& run : runs) list.push_back({{"offset", run.offset}, {"bytes", FormatHex(run.bytes, '\0')}});
    return list;
}

std::string StatusText(std::int32_t status) { return std::string(StatusName(status)) + " (" + std::to_string(status) + ")"; }

void PutStatus(CommandContext& context, std::int32_t status, const std::array<std::int32_t, 2>& words) {
    context.Result()["status"] = status;
    context.Result()["statusName"] = StatusName(status);
    context.Result()["statusWords"] = {words[0], words[1]};
    context.Report("status: " + StatusText(status) + "\nstatus words: " + std::to_string(words[0]) + " " +
                   std::to_string(words[1]) + "\n");
}

int RequestFailed(CommandContext& context, const std::string& what, std::int32_t status,
                  const std::array<std::int32_t, 2>& words) {
    return context.Fail(kExitFailed, what + " failed: " + StatusText(status) + ", status words " +
                                         std::to_string(words[0]) + " " + std::to_string(words[1]));
}

}  // namespace

int RunDetect(CommandContext& context) {
    DeviceAccess* device = context.Device();
    if (device == nullptr) return kExitFailed;
    const DetectResult state = DetectDevice(device->Discovery());
    context.Result()["state"] = DetectName(state);
    context.Report(std::string(DetectName(state)) + "\n");
    return state == DETECT_NONE ? kExitNoDevice : kExitOk;
}

int RunList(CommandContext& context) {
    DeviceAccess* device = context.Device();
    if (device == nullptr) return kExitFailed;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    const auto attached = ListDevices(device->Discovery());
    for (const AttachedDevice& found : attached) {
        AddressedDiscovery one(device->Discovery(), found.address);
        DirectConnection direct(one, device->GetClock());
        // The device may have left or changed its mode since it was listed.
        const DetectResult state = direct.Open();
        const VersionTexts versions = state == DETECT_NONE ? VersionTexts{"---", "---", "---", "---"}
                                                           : ReadDeviceVersions(direct.Connection(), device->GetClock());
        list.push_back({{"address", found.address},
                        {"mode", DetectName(state)},
                        {"serialNumber", found.serialNumber},
                        {"versions", VersionsJson(versions)}});
        const std::string serial = found.serialNumber.empty() ? "-" : Printable(found.serialNumber);
        context.Report(Printable(found.address) + "  " + DetectName(state) + "  serial " + serial + "  " +
                       VersionsLine(versions) + "\n");
    }
    context.Result()["devices"] = list;
    return attached.empty() ? context.Fail(kExitNoDevice, "no device found") : kExitOk;
}

int RunVersions(CommandContext& context) {
    DeviceAccess* device = context.Device();
    if (device == nullptr) return kExitFailed;
    DirectConnection direct(device->Discovery(), device->GetClock());
    const DetectResult state = direct.Open();
    if (state == DETECT_NONE) return context.Fail(kExitNoDevice, "no device found");
    const VersionTexts versions = ReadDeviceVersions(direct.Connection(), device->GetClock());

    context.Result()["state"] = DetectName(state);
    context.Result()["versions"] = VersionsJson(versions);
    for (const ImageTypeInfo& info : kImageTypes) {
        const std::string label(info.label);
        context.Report(label + std::string(8 - label.size(), ' ') +
                       Printable(versions[static_cast<std::size_t>(info.type)]) + "\n");
    }
    return kExitOk;
}

int RunRequest(CommandContext& context) {
    const ToolOptions& options = context.Options();
    CommandParams params{};
    for (const BlockPatch& patch : options.patches) {
        std::copy(patch.bytes.begin(), patch.bytes.end(), params.block.begin() + static_cast<std::ptrdiff_t>(patch.offset));
    }
    std::vector<std::uint8_t> buffer = options.buffer;
    if (!buffer.empty()) params.buffer = std::span<std::uint8_t>(buffer);
    const auto blockBefore = params.block;
    const std::vector<std::uint8_t> bufferBefore = buffer;

    DeviceAccess* device = context.Device();
    if (device == nullptr) return kExitFailed;
    DirectConnection direct(device->Discovery(), device->GetClock());
    if (direct.Open() == DETECT_NONE) return context.Fail(kExitNoDevice, "no device found");
    params.diagnostics = &device->Diagnostics();
    const std::int32_t status = direct.Connection().Execute(options.requestId, params);
    const std::array<std::int32_t, 2> words = direct.Connection().StatusWords();

    nlohmann::ordered_json& result = context.Result();
    result["id"] = options.requestId;
    if (const commands::RequestRow* row = commands::FindRow(options.requestId)) result["code"] = row->code;
    context.Report("request " + std::to_string(options.requestId) + "\n");
    PutStatus(context, status, words);

    const auto blockChanges = ChangedRuns(blockBefore, params.block);
    result["block"] = {{"changed", RunsJson(blockChanges)}, {"bytes", FormatHex(params.block, '\0')}};
    context.Report("block bytes changed:\n" + RunsText(blockChanges));
    if (!buffer.empty()) {
        const auto bufferChanges = ChangedRuns(bufferBefore, buffer);
        result["buffer"] = {{"size", buffer.size()}, {"changed", RunsJson(bufferChanges)}};
        context.Report("buffer bytes changed:\n" + RunsText(bufferChanges));
    }
    if (status != RES_OK) return RequestFailed(context, "request " + std::to_string(options.requestId), status, words);
    return kExitOk;
}

int RunRaw(CommandContext& context) {
    const std::vector<std::uint8_t>& message = context.Options().rawMessage;
    // The buffer holds the request and, after it, as much of the reply as
    // the largest message can be.
    std::vector<std::uint8_t> buffer(kLargestMessage, 0);
    std::copy(message.begin(), message.end(), buffer.begin());
    CommandParams params{};
    params.buffer = std::span<std::uint8_t>(buffer);

    DeviceAccess* device = context.Device();
    if (device == nullptr) return kExitFailed;
    DirectConnection direct(device->Discovery(), device->GetClock());
    if (direct.Open() == DETECT_NONE) return context.Fail(kExitNoDevice, "no device found");
    const std::int32_t status = direct.Connection().Execute(REQ_RAW, params);
    const std::array<std::int32_t, 2> words = direct.Connection().StatusWords();

    PutStatus(context, status, words);
    if (status != RES_OK) return RequestFailed(context, "the raw request", status, words);
    const std::size_t length = std::min(DeclaredMessageLength(buffer.data()), buffer.size());
    const auto reply = std::span<const std::uint8_t>(buffer).first(length);
    context.Result()["reply"] = FormatHex(reply, '\0');
    context.Report("reply: " + FormatHex(reply) + "\n");
    return kExitOk;
}

}  // namespace oskiva::fwtool
