// The operations behind the request table: one interpreter for every
// catalogue row, and the raw request, which has no row of its own.
#pragma once

#include <cstdint>

#include "devicelib/Protocol.h"
#include "devicelib/commands/Catalogue.h"

namespace oskiva {
class RequestContext;
}

namespace oskiva::commands {

// Builds the request of `row` from `params`, exchanges it over `channel`,
// checks the reply's data length, kind and code and places its results.
std::int32_t RunRequestRow(const RequestRow& row, RequestContext& channel, CommandParams* params);

// Request 168: sends the message that the caller built whole in
// params->buffer and hands back the start of the reply in the same buffer.
std::int32_t RawRequest(RequestContext& channel, CommandParams* params);

}  // namespace oskiva::commands
