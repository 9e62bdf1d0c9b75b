// The request table of DeviceChannel::Execute: (request id, operation) pairs.
#pragma once

#include <cstdint>
#include <span>

#include "devicelib/Protocol.h"

namespace oskiva {

class RequestContext;

using RequestOperation = std::int32_t (*)(RequestContext& channel, CommandParams* params);

struct RequestEntry {
    std::int32_t id;
    RequestOperation operation;
};

// All entries, in table order.
std::span<const RequestEntry> RequestTable();

}  // namespace oskiva
