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
    return Wrap(inner_.Open(vendorId, productId, inputLength, outputLength, index));
}

std::unique_ptr<ReportTransport> TracingDiscovery::OpenAt(std::int32_t vendorId, std::int32_t productId,
                                                          std::int32_t inputLength, std::int32_t outputLength,
                                                          const std::string& address) {
    return Wrap(inner_.OpenAt(vendorId, productId, inputLength, outputLength, address));
}

std::unique_ptr<ReportTransport> TracingDiscovery::Wrap(std::unique_ptr<ReportTransport> transport) const {
    if (!transport) return nullptr;
    return std::make_unique<TracingTransport>(std::move(transport), tracer_);
}

}  // namespace oskiva
