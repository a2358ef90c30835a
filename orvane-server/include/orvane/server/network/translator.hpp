// The connection's translator is the multi-version layer's: one per
// connection, mutable, owned by the connection task.
#pragma once

#include "orvane/protocol/multiversion/translator.hpp"

namespace orvane::server::network {

using protocol::multiversion::VersionTranslator;

}  // namespace orvane::server::network
