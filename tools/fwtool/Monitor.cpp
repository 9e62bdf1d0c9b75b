// monitor: device states, device events and stream messages as they arrive,
// until interrupted. The connection follows the watcher's reports as the main
// window makes it; on each new connection stream messages are switched on
// (request 26), and off again at the end.
#include <deque>
#include <mutex>

#include "tools/fwtool/Commands.h"
#include "tools/fwtool/Hex.h"
#include "updater/control/DeviceSession.h"
#include "updater/control/DeviceWatcher.h"
#include "updater/control/WindowCallbacks.h"

namespace oskiva::fwtool {

namespace {

constexpr WindowHandle kMonitorWindow = 1;
constexpr std::uint32_t kStreamArrived = WM_APP + 16;  // the monitor's own message: look into the inbox
constexpr std::int32_t kStreamRequest = 26;          // sets the channel's stream callback slot
constexpr Clock::Ms kPollSlice{200};

struct StreamMessage {
    std::int32_t kind = 0;
    std::int32_t length = 0;  // the message's L: kind byte and text
    std::string text;
};

// Stream messages arrive on the receiver thread; the monitor prints them on
// its own thread, woken by a posted message.
class StreamInbox {
public:
    explicit StreamInbox(MessagePoster& poster) : poster_(poster) {}

    void Add(StreamMessage message) {
        {
            std::lock_guard lock(mutex_);
            messages_.push_back(std::move(message));
        }
        poster_.PostMessage(kMonitorWindow, kStreamArrived, 0, 0);
    }

    std::deque<StreamMessage> TakeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }

private:
    MessagePoster& poster_;
    std::mutex mutex_;
    std::deque<StreamMessage> messages_;
};

// The stream callback is a plain function (the channel keeps it in an atomic
// slot), so it finds the monitor's inbox through this one pointer.
std::atomic<StreamInbox*> g_streamInbox{nullptr};

void OnStreamMessage(std::int32_t kind, const char* text, std::int32_t length) {
    StreamInbox* inbox = g_streamInbox.load();
    if (inbox == nullptr) return;
    // The text is L - 1 bytes (none when L is 0), followed by a 0 byte.
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length - 1) : 0;
    inbox->Add(StreamMessage{kind, length, std::string(text, size)});
}

class Monitor {
public:
    Monitor(CommandContext& context, DeviceAccess& device)
        : context_(context),
          device_(device),
          stateTarget_{&messages_, kMonitorWindow},
          inbox_(messages_),
          connection_(device.Discovery(), messages_, kMonitorWindow, device.GetClock()),
          watcher_(device.Discovery(), device.GetClock()) {
        g_streamInbox.store(&inbox_);
    }

    ~Monitor() {
        watcher_.StopAndReset();
        CloseDeviceSession(connection_);  // joins the receiver: no stream callback runs after this
        g_streamInbox.store(nullptr);
    }

    int Run() {
        watcher_.LastState().Set(LastDeviceState::kNothingYet);
        watcher_.SetStateCallback(PostDeviceState, reinterpret_cast<std::intptr_t>(&stateTarget_));
        if (!watcher_.Start("CDeviceWatcher", 0)) return context_.Fail(kExitFailed, "the device watcher cannot be started");
        while (!Ended()) {
            if (const auto message = messages_.Take(device_.GetClock(), kPollSlice)) Handle(*message);
        }
        if (context_.Interrupted()) device_.NoteInterrupt();
        watcher_.StopAndReset();
        // What arrived before the end is still shown; the device's comings
        // and goings no longer matter.
        while (const auto message = messages_.Take(device_.GetClock(), Clock::Ms(0))) {
            if (message->message != WM_DEVICE_STATE) Handle(*message);
        }
        if (connection_.IsOpen() && connection_.IsReady()) EnableStream(false);
        return kExitOk;
    }

private:
    bool Ended() const { return context_.Interrupted() || device_.ReplayInterrupted() || device_.Diverged(); }

    void Handle(const PostedMessage& message) {
        switch (message.message) {
        case WM_DEVICE_STATE: {
            const auto state = static_cast<DetectResult>(message.wParam);
            const SessionChange change = FollowDeviceState(connection_, state);
            Print({{"event", "device"}, {"state", DetectName(state)}}, std::string("device: ") + DetectName(state));
            if (change == SessionChange::Opened) EnableStream(true);
            break;
        }
        case WM_DEVICE_NOTIFY: {
            const auto kind = static_cast<std::int32_t>(message.wParam);
            const auto value = static_cast<std::int32_t>(message.lParam);
            Print({{"event", "device-event"}, {"kind", kind}, {"value", value}},
                  "event: kind " + std::to_string(kind) + " value " + std::to_string(value) +
                      (kind == EVENT_DEVICE_LOST ? " (device lost)" : ""));
            break;
        }
        case kStreamArrived:
            for (const StreamMessage& stream : inbox_.TakeAll()) {
                Print({{"event", "stream"}, {"kind", stream.kind}, {"length", stream.length}, {"text", stream.text}},
                      "stream: kind " + std::to_string(stream.kind) + ": " + Printable(stream.text));
            }
            break;
        default:
            break;
        }
    }

    void EnableStream(bool on) {
        CommandParams params{};
        params.block[kValueByte] = on ? 1 : 0;
        params.streamCallback = on ? OnStreamMessage : nullptr;
        const std::int32_t status = connection_.Execute(kStreamRequest, params);
        if (status != RES_OK) {
            context_.GetConsole().Err(std::string("oskiva-fwtool: stream messages not switched ") + (on ? "on" : "off") +
                                      ": " + StatusName(status) + " (" + std::to_string(status) + ")\n");
        }
    }

    // One line per event: text, or with --json one JSON document per line.
    void Print(const nlohmann::ordered_json& event, const std::string& text) {
        if (context_.Json()) {
            context_.GetConsole().Out(event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
        } else {
            context_.GetConsole().Out(text + "\n");
        }
    }

    CommandContext& context_;
    DeviceAccess& device_;
    // Declared before the workers that post into them.
    PostedMessageQueue messages_;
    DeviceStateTarget stateTarget_;
    StreamInbox inbox_;
    CDeviceCommApp connection_;
    CDeviceWatcher watcher_;
};

}  // namespace

int RunMonitor(CommandContext& context) {
    DeviceAccess* device = context.Device();
    if (device == nullptr) return kExitFailed;
    context.CatchInterrupts();
    Monitor monitor(context, *device);
    return monitor.Run();
}

}  // namespace oskiva::fwtool
