// The configuration phase: waits, keep-alives, the client's answers, and the
// shared pre-framed registry data copied into this connection's buffer.
#include "orvane/server/network/config_phase.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "orvane/common/log.hpp"
#include "orvane/protocol/bungee.hpp"
#include "orvane/protocol/multiversion/config_phase.hpp"
#include "orvane/server/network/timeout.hpp"
#include "orvane/server/network/write.hpp"
#include "orvane/server/server.hpp"
#include "orvane/types/chat.hpp"
#include "orvane/types/generated/protocol_versions.hpp"
#include "texts.hpp"

namespace orvane::server::network {

using namespace types::versions;

namespace {

namespace cfp = protocol::multiversion::config_phase;
using namespace std::chrono_literals;
// Takes one connection from the login acknowledgement to the end of configuration. After the
// acknowledgement it switches on deferred compression, sends the opening packets, waits for the
// known packs where the protocol has them, sends the registry frames and waits for the client to
// acknowledge the finish. Each wait deals with one packet or one expired timer, and an empty
// result tells the loop in run() to go on. A success or a disconnect ends the phase as an outcome;
// failed reads and writes end it as an error.
constexpr common::log::Logger logger{"orvane_server"};

// Counted from the start of run(); no step deadline is set beyond it.
constexpr auto kPhaseDeadline = 30s;
constexpr auto kKeepAliveEvery = 15s;
constexpr auto kFlushTimeout = 15s;
constexpr auto kDisconnectTimeout = 2s;
// Counts across both steps, without the login acknowledgement: the 64th packet is still handled,
// the 65th ends the connection.
constexpr std::uint64_t kPacketLimit = 64;
// Registry frames are flushed whenever this many bytes are waiting, so the whole set need not pile
// up in the buffer.
constexpr std::size_t kFlushAt = 32768;

enum class Step { KnownPacks, Finish };

class Phase {
public:
    explicit Phase(ConfigStart& s) : s_(s), language_(texts::language_of(s.english)) {}

    asio::awaitable<common::Result<ConfigOutcome>> run();

private:
    std::string pick(types::LocalText t) const { return std::string(t.in(language_)); }
    asio::awaitable<ConfigOutcome> disconnect(types::LocalText t) {
        std::string text = pick(t);
        co_await send_config_disconnect(s_.stream, text, s_.protocol);
        co_return ConfigDisconnected{std::move(text)};
    }
    // For use before the acknowledgement has been accepted, while the client still reads login
    // packets; later endings use the configuration form above.
    asio::awaitable<ConfigOutcome> login_disconnect(std::string text);
    asio::awaitable<common::Result<void>> send_keepalive();
    // One wait of the known-packs or finish step; nothing when the step is over.
    asio::awaitable<common::Result<std::optional<ConfigOutcome>>> wait(Step step);
    common::Result<void> send_opening();
    asio::awaitable<common::Result<void>> send_registry_frames(bool core_accepted);

    ConfigStart& s_;
    types::ServerLanguage language_;
    Clock::time_point deadline_{};
    // Renewed after each packet that is read, but kept within deadline_.
    Clock::time_point step_deadline_{};
    Clock::time_point next_keepalive_{};
    std::uint64_t packets_ = 0;
    std::int64_t next_keepalive_id_ = 1;
    // Holds the id whose answer is due and is empty when none is.
    std::optional<std::int64_t> pending_keepalive_;
    std::uint8_t view_cap_ = 10;
    ConfigSuccess result_;
    bool core_accepted_ = false;
    bool packs_done_ = false;
};

asio::awaitable<ConfigOutcome> Phase::login_disconnect(std::string text) {
    co_await send_login_disconnect(s_.stream, s_.translator, text);
    co_return ConfigDisconnected{std::move(text)};
}

asio::awaitable<common::Result<void>> Phase::send_keepalive() {
    const std::int64_t id = next_keepalive_id_;
    // Going back to 1 after the largest value avoids signed overflow.
    next_keepalive_id_ =
        id == std::numeric_limits<std::int64_t>::max() ? 1 : next_keepalive_id_ + 1;
    pending_keepalive_ = id;
    const auto [pid, payload] = cfp::ConfigClientbound{cfp::cbc::KeepAlive{id}}.encode(s_.protocol);
    co_return co_await write_raw_with_timeout(kFlushTimeout, s_.stream, pid, payload);
}

common::Result<void> Phase::send_opening() {
    for (const auto& [id, payload] :
         cfp::build_pre_known_packs_config_packets(s_.protocol, cfp::kServerBrand)) {
        // A negative id means there is nothing to send for this entry, so it is skipped. The
        // others are only buffered here; run() flushes them.
        if (id < 0) continue;
        if (auto ok = s_.stream.buffer_raw_packet(id, payload); !ok)
            return std::unexpected(common::Error(ok.error().to_string()));
    }
    return {};
}

asio::awaitable<common::Result<void>> Phase::send_registry_frames(bool core_accepted) {
    auto& codec = s_.stream.codec;
    // The frames are buffered as they come, so they must be built for the compression the stream
    // uses now; -1 asks for none. Deferred compression must therefore be switched on before this
    // call.
    const std::int32_t threshold = codec.compression_enabled ? codec.compression_threshold : -1;
    auto frames =
        cfp::build_post_known_packs_config_preframed(s_.protocol, core_accepted, threshold);
    if (!frames) {
        logger.warn(fmt::format("the configuration packets could not be framed: {}",
                                frames.error().to_string()));
        co_return std::unexpected(common::Error(frames.error().to_string()));
    }
    for (const auto& frame : **frames) {
        s_.stream.buffer_preframed(frame);
        if (s_.stream.pending_write_bytes() >= kFlushAt) {
            if (auto ok = co_await flush_with_timeout(kFlushTimeout, s_.stream); !ok) co_return ok;
        }
    }
    // Sends what is left below the flush threshold.
    co_return co_await flush_with_timeout(kFlushTimeout, s_.stream);
}

asio::awaitable<common::Result<std::optional<ConfigOutcome>>> Phase::wait(Step step) {
    using R = common::Result<std::optional<ConfigOutcome>>;
    const types::LocalText timed_out = step == Step::KnownPacks
                                           ? texts::text("net.packs_timed_out")
                                           : texts::text("net.finish_timed_out");
    // Once the finish is out the client reads play packets: a configuration keep-alive sent then
    // would reach it as a play packet of the same id, so none goes out while it acknowledges.
    const auto until =
        step == Step::KnownPacks ? std::min(step_deadline_, next_keepalive_) : step_deadline_;
    auto raced = co_await race_shutdown(time_left(until), s_.shutdown, s_.stream.read_raw_packet());
    if (raced.end == RaceEnd::shutdown)
        co_return R{co_await disconnect(texts::text("auth.shutting_down"))};
    if (raced.end == RaceEnd::timed_out) {
        // In the known-packs step the timer may have run out for the keep-alive alone; if the step
        // still has time, one is sent and the wait goes on.
        if (Clock::now() < step_deadline_) {
            // Counted from the planned time and not from now, so a late wake-up does not shift the
            // later ones.
            next_keepalive_ += kKeepAliveEvery;
            if (auto ok = co_await send_keepalive(); !ok) co_return std::unexpected(ok.error());
            co_return R{std::nullopt};
        }
        co_return R{co_await disconnect(timed_out)};
    }
    auto& raw = *raced.value;
    if (!raw) co_return std::unexpected(raw.error().to_error());
    if (++packets_ > kPacketLimit) {
        logger.warn(fmt::format(
            "disconnecting client for exceeding configuration phase packet limit version={} "
            "config_packets={} limit={}",
            s_.protocol, packets_, kPacketLimit));
        co_await send_config_disconnect(s_.stream, pick(texts::text("net.too_many")), s_.protocol);
        co_return std::unexpected(common::Error("too many configuration phase packets"));
    }
    // Each packet buys more time, up to the phase deadline: with a packet timeout of 10 s, a
    // packet at 25 s moves the step's end to 30 s, not 35 s.
    step_deadline_ = std::min(Clock::now() + s_.packet_timeout, deadline_);
    auto decoded = cfp::ConfigServerbound::decode(raw->id, raw->payload, s_.protocol);
    if (!decoded) {
        const std::string text = texts::text("net.malformed")
                                     .format(language_, static_cast<std::uint32_t>(raw->id) & 0xFF,
                                             decoded.error().to_string());
        co_await send_config_disconnect(s_.stream, text, s_.protocol);
        co_return R{ConfigOutcome{ConfigDisconnected{text}}};
    }
    auto& v = decoded->value;
    if (auto* info = std::get_if<cfp::sb::ClientInformation>(&v)) {
        // Read as a signed byte, so 200 becomes -56 and is raised to 2, while 32 under a cap of 10
        // gives 10. The upper bound is held at 2 or more because std::clamp needs its bounds in
        // order.
        const auto asked = static_cast<std::int8_t>(info->view_distance);
        result_.view_distance =
            static_cast<std::uint8_t>(std::clamp<int>(asked, 2, std::max<int>(view_cap_, 2)));
        result_.skin_parts = info->displayed_skin_parts;
    } else if (auto* plugin = std::get_if<cfp::sb::PluginMessage>(&v)) {
        if (plugin->channel == "MC|Brand" || plugin->channel == "minecraft:brand") {
            // A brand that cannot be decoded is ignored and does not end the connection.
            if (auto brand = protocol::bungeecord::decode_mc_brand(plugin->data))
                result_.brand = std::move(*brand);
        }
    } else if (auto* ka = std::get_if<cfp::sb::KeepAlive>(&v)) {
        // An answer that nobody asked for ends the connection just like one with the wrong id.
        if (!pending_keepalive_ || *pending_keepalive_ != ka->id)
            co_return R{co_await disconnect(texts::text("net.bad_keep_alive"))};
        pending_keepalive_.reset();
    } else if (auto* packs = std::get_if<cfp::sb::SelectKnownPacks>(&v)) {
        // In the finish step the registry frames have already been sent, so a late answer changes
        // nothing.
        if (step == Step::KnownPacks) {
            core_accepted_ = cfp::client_accepted_minecraft_core_pack(packs->packs, s_.protocol);
            packs_done_ = true;
        }
    } else if (std::holds_alternative<cfp::sb::AcknowledgeFinishConfiguration>(v)) {
        // The finish has not been sent in this step, so an acknowledgement now is out of order.
        if (step == Step::KnownPacks) co_return R{co_await disconnect(texts::text("net.order"))};
        co_return R{ConfigOutcome{result_}};
    }
    co_return R{std::nullopt};
}

asio::awaitable<common::Result<ConfigOutcome>> Phase::run() {
    using R = common::Result<ConfigOutcome>;
    if (s_.server->is_shutting_down())
        co_return R{co_await login_disconnect(pick(texts::text("auth.shutting_down")))};
    deadline_ = Clock::now() + kPhaseDeadline;
    {
        // The wait for the acknowledgement has its own timeout but also uses up the phase's time.
        const auto until = std::min(deadline_, Clock::now() + s_.ack_timeout);
        auto raced =
            co_await race_shutdown(time_left(until), s_.shutdown, s_.stream.read_raw_packet());
        if (raced.end == RaceEnd::shutdown)
            co_return R{co_await login_disconnect(pick(texts::text("auth.shutting_down")))};
        if (raced.end == RaceEnd::timed_out)
            co_return R{co_await login_disconnect(pick(texts::text("net.ack_timed_out")))};
        auto& raw = *raced.value;
        if (!raw) co_return std::unexpected(raw.error().to_error());
        if (raw->id != 3) {
            const protocol::ProtocolError e =
                protocol::ProtocolError::UnknownPacketId{protocol::ConnectionState::Login, raw->id};
            co_return R{co_await login_disconnect(
                texts::text("net.invalid_ack").format(language_, e.to_string()))};
        }
    }
    // Done before anything is sent in this phase, so the packets that follow use the threshold; an
    // absent or negative one leaves compression as it was.
    if (s_.deferred_threshold && *s_.deferred_threshold >= 0) {
        s_.stream.codec.compression_enabled = true;
        s_.stream.codec.compression_threshold = *s_.deferred_threshold;
    }
    {
        // The block releases the read lock before the next co_await, so it is not held while the
        // coroutine is suspended.
        auto lock = s_.server->live_config.read();
        view_cap_ = static_cast<std::uint8_t>(std::clamp<int>(lock->world.view_distance, 2, 16));
    }
    next_keepalive_ = Clock::now() + kKeepAliveEvery;
    if (auto ok = send_opening(); !ok) co_return std::unexpected(ok.error());
    if (auto ok = co_await flush_with_timeout(kFlushTimeout, s_.stream); !ok)
        co_return std::unexpected(ok.error());
    if (s_.protocol >= v1_20_5) {
        step_deadline_ = std::min(Clock::now() + s_.packet_timeout, deadline_);
        while (!packs_done_) {
            auto r = co_await wait(Step::KnownPacks);
            if (!r) co_return std::unexpected(r.error());
            if (*r) co_return R{std::move(**r)};
        }
    }
    // Protocols that skipped the wait above get here with core_accepted_ still false.
    if (auto ok = co_await send_registry_frames(core_accepted_); !ok)
        co_return std::unexpected(ok.error());
    // Set anew because sending the registry may have used up the previous step's time.
    step_deadline_ = std::min(Clock::now() + s_.packet_timeout, deadline_);
    for (;;) {
        auto r = co_await wait(Step::Finish);
        if (!r) co_return std::unexpected(r.error());
        if (*r) co_return R{std::move(**r)};
    }
}

}  // namespace

// Makes one attempt to tell the client why it is being dropped. The result of the write is
// ignored, since the connection is ending anyway, and the short timeout keeps a stalled client
// from holding it up.
asio::awaitable<void> send_config_disconnect(protocol::MinecraftStream& stream,
                                             std::string_view legacy_text, std::int32_t protocol) {
    const auto [id, payload] = cfp::ConfigClientbound{
        cfp::cbc::Disconnect{types::ChatComponent::from_legacy_str(
            legacy_text)}}.encode(protocol);
    if (id < 0) co_return;
    (void)co_await write_raw_with_timeout(kDisconnectTimeout, stream, id, payload);
}

// Taken by value so that it lives in this coroutine's frame: Phase keeps only a reference to it
// across each suspension.
asio::awaitable<common::Result<ConfigOutcome>> run_configuration_phase(ConfigStart start) {
    Phase phase(start);
    co_return co_await phase.run();
}

}  // namespace orvane::server::network
