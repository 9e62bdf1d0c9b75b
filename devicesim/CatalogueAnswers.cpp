#include "devicesim/CatalogueAnswers.h"

namespace oskiva::sim {

std::size_t AnswerCatalogueRequest(CatalogueState&, std::span<const std::uint8_t>, std::span<std::uint8_t>) {
    return 0;  // no catalogue yet: every code is unknown
}

}  // namespace oskiva::sim
