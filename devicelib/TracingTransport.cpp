#include "devicelib/TracingTransport.h"

namespace oskiva {

bool TracingTransport::WriteReport(const Frame& frame, int timeoutMs) {
    tracer_->Report(FrameDirection::ToDevice, frame);
    return inner_->WriteReport(frame, timeoutMs);
}

bool TracingTransport::ReadReport(Frame& frame) {
    if (!inner_->ReadReport(frame)) return false;
    tracer_->Report(FrameDirection::FromDevice, frame);
    return true;
}

std::unique_ptr<ReportTransport> TracingDiscovery::Open(std::int32_t vendorId, std::int32_t productId,
                                                        std::int32_t inputLength, std::int32_t outputLength,
                                                        std::int32_t index) {
    auto transport = inner_.Open(vendorId, productId, inputLength, outputLength, index);
    if (!transport) return nullptr;
    return std::make_unique<TracingTransport>(std::move(transport), tracer_);
}

}  // namespace oskiva
