// A simulated Oskiva: a device model that speaks the real frame and message
// protocol over ReportTransport, with settable versions, delays and faults.
// It appears on a SimulatedBus (SimulatedBus.h), or is connected to directly.
//
// No thread of its own: the model runs inside the host's WriteReport calls and
// stamps every frame it sends with the Clock time at which the host may read
// it; leaving and coming back on the bus are likewise instants on that clock.
// So a fast ScaledClock makes every delay short and keeps the order of events.
// Every member function is thread-safe.
//
// Its flash is that of FirmwareReceiver.h: an image whose store has begun and
// not completed is invalid (version "---"). Whenever the device starts again
// (plugged back in, power back), it starts in normal mode when every image is
// valid and in update mode when one is not; without a valid type 0 image, its
// own updater, it does not start at all and stays off the bus for good.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/Clock.h"
#include "devicelib/DeviceIds.h"
#include "devicelib/Framing.h"
#include "devicelib/Protocol.h"
#include "devicelib/TracingTransport.h"  // FrameDirection
#include "devicelib/Transport.h"
#include "devicesim/CatalogueAnswers.h"
#include "devicesim/FirmwareReceiver.h"
#include "devicesim/ReplyStatus.h"  // the model's error codes (reply status byte 1)

namespace oskiva::sim {

using Ms = Clock::Ms;

// Request codes the model handles itself; every other code goes to
// AnswerCatalogueRequest.
inline constexpr std::uint16_t CODE_MODE = 0x0001;         // set: REQ_SET_MODE; get: request id 2
inline constexpr std::uint16_t CODE_VERSION = 0x0006;      // get: REQ_GET_VERSION
inline constexpr std::uint16_t CODE_FU_SETINFO = 0x0900;
inline constexpr std::uint16_t CODE_FU_FWLOAD = 0x0901;
inline constexpr std::uint16_t CODE_FU_WRITEFW = 0x0903;
inline constexpr std::uint16_t CODE_FWUP_STATUS = 0x0B05;  // set: REQ_FWUP_STATUS

enum class Mode : std::uint8_t { Normal, Update };

// Times on the device's Clock.
struct Delays {
    Ms reply{0};          // from a request's last frame to its reply
    Ms storeBlock{0};     // added to the reply of FU_WRITEFW (storing a block in flash)
    Ms leave{0};          // from the reply of a mode switch or of a restarting FU_WRITEFW to leaving the bus
    Ms modeSwitch{1500};  // away after REQ_SET_MODE 0 (back under PID_UPDATE) or 1 (back in normal mode)
    Ms restart{3000};     // away after a type 0 image was stored (back in update mode)
};

struct DeviceOptions {
    // Versions of the four image types the device holds at the start (the first
    // four characters count). Each older than the sample package's image of its type.
    std::array<std::string, 4> versions{"1.08", "1.08", "1.02", "1.08"};
    Mode mode = Mode::Normal;
    std::int32_t vendorId = VENDOR_ID;
    std::int32_t normalProductId = PID_NORMAL;  // or PID_NORMAL_ALT
    std::int32_t updateProductId = PID_UPDATE;
    std::int32_t inputLength = 64;   // report data bytes the interface declares; the
    std::int32_t outputLength = 64;  // library only opens 64/64 (frames stay 64 bytes)
    Delays delays{};
    std::string serialNumber;  // empty: the device reports none
};

// What a fault does to the reply of a matching request.
enum class Fault : std::uint8_t {
    DropReply,    // the device acts, but sends no reply
    ErrorStatus,  // the device does not act and answers status byte 1 = `status`
    WrongKind,    // the device acts; the reply's kind is the other reply kind (1 <-> 3)
    WrongCode,    // the device acts; the reply echoes code + 1
    WrongLength,  // the device acts; the reply carries one data byte more (one less when it had data)
    ShortReply,   // the device acts; the reply is a one-frame kind-4 short reply with status byte 1 = `status`
    SlowReply,    // the device acts; the reply leaves `delay` later than usual
};

inline constexpr std::int32_t kAnyCode = -1;

// Unsolicited frames sent before every reply.
struct Chatter {
    int events = 0;   // event frames 0x9_, kinds 1, 2, 3, 5, 7, 8 in turn
    int streams = 0;  // stream messages, alternately one frame (L <= 61) and three frames
    int garbage = 0;  // frames the receiver must drop: unknown kinds, stray middle/last, request kinds
};

struct Counters {
    std::uint64_t framesToDevice = 0;  // frames the device accepted
    std::uint64_t framesToHost = 0;    // frames the device sent (chatter included)
    std::uint64_t requests = 0;        // complete request messages
    std::uint64_t replies = 0;         // reply messages sent
    std::uint64_t repliesDropped = 0;  // by Fault::DropReply
    std::uint64_t eventsSent = 0;
    std::uint64_t streamsSent = 0;
    std::uint64_t garbageSent = 0;
    std::uint64_t setInfo = 0;   // FU_SETINFO requests
    std::uint64_t fwLoad = 0;    // FU_FWLOAD requests
    std::uint64_t writeFw = 0;   // FU_WRITEFW requests
    std::uint64_t departures = 0;  // times the device left the bus
};

class SimulatedDevice : public std::enable_shared_from_this<SimulatedDevice> {
public:
    // Prefer SimulatedBus::Attach; a device made here is connected with Connect.
    static std::shared_ptr<SimulatedDevice> Make(const Clock& clock, DeviceOptions options = {});
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    // --- The bus side ---
    // True while the device is on the bus and its interface matches the ids and
    // lengths by the discovery matching rule (vendor 0 and product 0 match everything).
    bool Matches(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                 std::int32_t outputLength) const;
    // A new host connection, or nothing when the device is not on the bus.
    // Several connections may be open at once; each receives every input report.
    std::unique_ptr<ReportTransport> Connect();
    // Set at making; never changes.
    const std::string& SerialNumber() const { return options_.serialNumber; }

    // --- State ---
    bool Present() const;
    Mode CurrentMode() const;              // the mode it runs (or will come back) in
    std::int32_t ProductId() const;        // 0 while away
    // Bytes of the image of that type it received and holds (empty: none received, or invalid).
    std::vector<std::uint8_t> Image(int type) const;
    std::array<std::vector<std::uint8_t>, 4> Images() const;
    std::string Version(int type) const;   // the version it reports for the type ("---": invalid)
    Counters GetCounters() const;
    // Notable events: mode changes, stores, departures. A cut by
    // UnplugAfterFrames reads "left the bus: unplugged before host frame N"
    // (or "device frame N"), N counting that direction's frames from 0 since
    // the device was made.
    std::vector<std::string> Log() const;
    const Clock& GetClock() const { return clock_; }

    // --- Settings ---
    void SetVersion(int type, std::string version);  // a valid image of that version
    void SetDelays(const Delays& delays);
    Delays GetDelays() const;
    void SetFwupResult(std::uint8_t result);  // the result byte of REQ_FWUP_STATUS (default 0)
    void SetChatter(const Chatter& chatter);

    // --- Faults ---
    // Status 19 to the next `count` version requests.
    void AnswerBusy(int count);
    // Applies `fault` to the next `count` requests with `code` (kAnyCode: any).
    // Rules are kept in the order given; a request takes the first that matches.
    void InjectFault(std::int32_t code, Fault fault, int count = 1, std::uint8_t status = STATUS_BAD_ARGUMENT,
                     Ms delay = Ms(0));
    void ClearFaults();
    // Lets exactly `frames` more frames pass in `direction`, counted from now;
    // the device leaves the bus when the next one would pass (a host write then
    // fails; a device frame is never sent, and a store that frame would have
    // answered is lost). With `comeBackAfter` it starts again that long after,
    // as a device whose power came back does; without, it stays away until
    // Replug, as a device whose cable was pulled does.
    void UnplugAfterFrames(FrameDirection direction, int frames, std::optional<Ms> comeBackAfter = std::nullopt);
    // Leaves the bus now (the same rules).
    void Unplug(std::optional<Ms> comeBackAfter = std::nullopt);
    // Starts again now, if away and able to.
    void Replug();
    // Sends unsolicited frames now.
    void SendEvent(std::uint8_t kind, std::uint16_t value);
    void SendStream(std::uint8_t kind, std::string_view text);
    void SendFrame(const Frame& frame);

private:
    struct Link;
    class Transport;
    struct FaultRule {
        std::int32_t code;
        Fault fault;
        int count;
        std::uint8_t status;
        Ms delay;
    };

    SimulatedDevice(const Clock& clock, DeviceOptions options);

    // What the device does once its reply has left.
    struct AfterReply {
        std::optional<Ms> leaveFor;      // leaves the bus for this long
        Mode returnMode = Mode::Normal;  // and comes back in this mode
        bool completeStore = false;      // completes the store of a received image
    };

    // All below run under mutex_.
    void Advance(Ms now) const;
    // The mode the device starts in, by the validity of its images.
    Mode StartUpMode() const;
    void Leave(Ms at, std::optional<Ms> awayFor, Mode returnMode, const std::string& why);
    // The UnplugAfterFrames rule, asked before a frame passes in `direction`:
    // counts the frame, or takes the device off the bus and returns true.
    bool UnplugBeforeFrame(FrameDirection direction, Ms at);
    std::int32_t CurrentProductId() const;
    void ProcessFrame(const Frame& frame, Ms now);
    void HandleRequest(const std::uint8_t* request, std::size_t length, Ms now);
    // Writes the answer into reply_, returns its length, and fills in what
    // the device does after replying.
    std::size_t Answer(const std::uint8_t* request, std::size_t length, AfterReply& after);
    std::size_t AnswerFirmwareRequest(const std::uint8_t* request, AfterReply& after);
    std::size_t StatusReply(const std::uint8_t* request, std::uint8_t status);
    std::size_t OkReply(const std::uint8_t* request, std::uint8_t value, const std::uint8_t* data, std::uint16_t dataLength);
    void SendMessage(const std::uint8_t* message, std::size_t length, Ms due);
    void SendStreamLocked(std::uint8_t kind, std::string_view text, Ms due);
    void SendChatter(Ms due);
    void Note(std::string text) const;

    // The host side (HostLink.cpp). The four calls of a Transport take the
    // lock themselves; OpenLink, QueueFrame and DetachLinks run under it.
    std::unique_ptr<ReportTransport> OpenLink();
    bool HostWrite(Link& link, const Frame& frame);
    bool HostRead(Link& link, Frame& frame);
    void CancelLink(Link& link);
    void RemoveLink(const Link* link);
    // Queues one frame to every open connection; false once the device has gone.
    bool QueueFrame(const Frame& frame, Ms due);
    // The device left at `at`: each connection still reads the frames due by
    // then, and fails after.
    void DetachLinks(Ms at);

    const Clock& clock_;
    mutable std::mutex mutex_;
    DeviceOptions options_;

    // On the bus, or away (maybe coming back at returnAt_ in returnMode_, but
    // never once dead_: it left without a valid type 0 image).
    mutable bool present_ = true;
    mutable Mode mode_ = Mode::Normal;
    bool comesBack_ = false;
    bool dead_ = false;
    Ms returnAt_{0};
    Mode returnMode_ = Mode::Normal;
    Ms lastDue_{0};
    std::vector<std::shared_ptr<Link>> links_;

    // The request being collected, and the reply being built.
    MessageCollector requests_;
    std::unique_ptr<std::uint8_t[]> reply_;

    // What the device holds, and the image being received.
    FirmwareReceiver receiver_;
    std::uint8_t fwupResult_ = 0;

    std::vector<FaultRule> faults_;
    int busyCount_ = 0;
    bool unplugArmed_ = false;
    FrameDirection unplugDirection_ = FrameDirection::ToDevice;
    int unplugRemaining_ = 0;
    std::optional<Ms> unplugComeBack_;
    Chatter chatter_{};
    std::uint32_t chatterCounter_ = 0;

    CatalogueState catalogue_;
    Counters counters_;
    mutable std::vector<std::string> log_;
};

}  // namespace oskiva::sim
