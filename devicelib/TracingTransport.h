// A frame observer for tools (--trace, --record): wraps a transport, or every
// transport that a discovery opens, and reports each frame with its direction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicelib/Transport.h"

namespace oskiva {

enum class FrameDirection : std::uint8_t {
    ToDevice,    // an output report (written)
    FromDevice,  // an input report (read)
};

// Called once per frame. A frame to be written is reported just before it goes
// to the transport, so that it always precedes the reply it causes (a write
// that then fails is still reported); a frame read is reported after the read.
// Through a FrameTracer the calls are serialised, one at a time, in order.
using FrameObserver = std::function<void(FrameDirection direction, const Frame& frame)>;

// One observer shared by every transport that it wraps; serialises the calls.
class FrameTracer {
public:
    explicit FrameTracer(FrameObserver observer) : observer_(std::move(observer)) {}
    void Report(FrameDirection direction, const Frame& frame) {
        std::lock_guard lock(mutex_);
        if (observer_) observer_(direction, frame);
    }

private:
    std::mutex mutex_;
    FrameObserver observer_;
};

// Passes every operation to the wrapped transport and reports each frame.
class TracingTransport final : public ReportTransport {
public:
    TracingTransport(std::unique_ptr<ReportTransport> inner, std::shared_ptr<FrameTracer> tracer)
        : inner_(std::move(inner)), tracer_(std::move(tracer)) {}

    bool WriteReport(const Frame& frame, int timeoutMs) override;
    bool ReadReport(Frame& frame) override;
    void CancelRead() override { inner_->CancelRead(); }

private:
    std::unique_ptr<ReportTransport> inner_;
    std::shared_ptr<FrameTracer> tracer_;
};

// A discovery whose opened transports are wrapped in TracingTransport.
class TracingDiscovery final : public DeviceDiscovery {
public:
    TracingDiscovery(DeviceDiscovery& inner, FrameObserver observer)
        : inner_(inner), tracer_(std::make_shared<FrameTracer>(std::move(observer))) {}

    std::unique_ptr<ReportTransport> Open(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                          std::int32_t outputLength, std::int32_t index) override;
    std::vector<FoundInterface> List(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                     std::int32_t outputLength) override {
        return inner_.List(vendorId, productId, inputLength, outputLength);
    }
    std::unique_ptr<ReportTransport> OpenAt(std::int32_t vendorId, std::int32_t productId, std::int32_t inputLength,
                                            std::int32_t outputLength, const std::string& address) override;

private:
    std::unique_ptr<ReportTransport> Wrap(std::unique_ptr<ReportTransport> transport) const;

    DeviceDiscovery& inner_;
    std::shared_ptr<FrameTracer> tracer_;
};

}  // namespace oskiva
