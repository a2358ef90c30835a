// The protocol-47 login packets in both directions.
#pragma once

#include "orvane/protocol/packets/login_clientbound.hpp"
#include "orvane/protocol/packets/login_serverbound.hpp"
