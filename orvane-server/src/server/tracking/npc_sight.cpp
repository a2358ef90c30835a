// The legacy skin-view sight test, its ray test through opaque blocks, and
// the cutter for legacy scoreboard texts.
#include <array>
#include <cmath>
#include <limits>

#include "orvane/common/utf8.hpp"
#include "orvane/server/tracking/npc_view.hpp"

namespace orvane::server {

namespace {

// Added to the viewer's y to get the point that both the facing test and the rays start from.
constexpr double kEyeHeight = 1.62;
constexpr double kNpcAimHeight = 1.4;
// Squared distances, so no root is needed to compare them: 6.25 is 2.5 blocks and 1024 is 32
// blocks. Up to 2.5 blocks the look direction and walls are ignored; beyond 32 nothing counts as
// seen.
constexpr double kAlwaysSeenSq = 6.25;
constexpr double kNeverSeenSq = 1024.0;
// Cosine of the widest angle between look and target, about 47 degrees; a larger cosine means a
// smaller angle.
constexpr double kFacingCos = 0.68;
// Upper limit on the gap between two samples of a ray, in blocks. It is below 1, so a ray along
// one axis cannot step over a whole cell.
constexpr double kRayStep = 0.75;

// Indexed by block id, 0 to 197, and built at compile time, where a range past the end would fail
// to compile. Ids not listed stay false and let sight through.
constexpr std::array<bool, 198> kOpaque = [] {
    std::array<bool, 198> t{};
    // Both ends are included, so range(7, 7) marks one id.
    auto range = [&](int a, int b) {
        for (int i = a; i <= b; ++i) t[static_cast<std::size_t>(i)] = true;
    };
    range(1, 5);
    range(7, 7);
    range(12, 17);
    range(19, 19);
    range(21, 25);
    range(29, 29);
    range(33, 33);
    range(35, 35);
    range(41, 43);
    range(45, 49);
    range(56, 58);
    range(61, 62);
    range(73, 74);
    range(80, 80);
    range(82, 82);
    range(84, 84);
    range(86, 89);
    range(91, 91);
    range(97, 100);
    range(103, 103);
    range(110, 110);
    range(112, 112);
    range(121, 121);
    range(123, 125);
    range(129, 129);
    range(133, 133);
    range(137, 137);
    range(152, 153);
    range(155, 155);
    range(158, 159);
    range(162, 162);
    range(168, 170);
    range(172, 174);
    range(179, 179);
    range(181, 181);
    return t;
}();

// Floors instead of truncating, so -0.5 falls in cell -1 and not in cell 0. Values beyond the
// int32 range are clamped because casting them would be undefined; NaN is not handled here, so
// callers must pass finite coordinates.
types::BlockPos cell_of(const Vec3& p) {
    auto f = [](double v) {
        const double fl = std::floor(v);
        if (fl <= std::numeric_limits<std::int32_t>::min())
            return std::numeric_limits<std::int32_t>::min();
        if (fl >= std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(fl);
    };
    return {f(p.x), f(p.y), f(p.z)};
}

}  // namespace

// The size check must come first, as it keeps the table lookup in bounds; any id from 198 up
// counts as opaque.
bool is_sight_opaque_block_id(std::uint32_t id) {
    return id >= 198 || kOpaque[id];
}

// Walks the line in equal steps and looks up the block at each inner sample. A length of 3 gives 4
// steps and samples at 0.25, 0.5 and 0.75 of the way; the end points themselves are not sampled.
bool ray_blocked_by_opaque_block(const BlockQuery& blocks, Vec3 from, Vec3 to) {
    const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A finite length also proves that both end points are finite, which cell_of needs. A ray of
    // one step or less has no inner sample and is never blocked.
    if (!std::isfinite(length) || length <= kRayStep) return false;
    const double steps = std::ceil(length / kRayStep);
    const auto n = static_cast<std::int32_t>(
        std::min(steps, double{std::numeric_limits<std::int32_t>::max()}));
    const types::BlockPos start = cell_of(from);
    const types::BlockPos end = cell_of(to);
    types::BlockPos previous = start;
    for (std::int32_t i = 1; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const types::BlockPos cell = cell_of({from.x + dx * t, from.y + dy * t, from.z + dz * t});
        // The cells holding the two end points never block, so a viewer or target standing inside
        // an opaque block does not hide itself. A cell already looked up for the last sample is
        // not queried twice.
        if (cell == previous || cell == start || cell == end) {
            previous = cell;
            continue;
        }
        previous = cell;
        const auto state = blocks(cell);
        // The id sits above the low four bits: a state of 574 gives 574 >> 4 = 35, which is
        // opaque. A cell for which the query gives no state does not block.
        if (state && is_sight_opaque_block_id(*state >> 4)) return true;
    }
    return false;
}

bool ray_blocked_by_opaque_block(const world::World& world, Vec3 from, Vec3 to) {
    const BlockQuery query = [&](const types::BlockPos& p) { return world.get_block_if_loaded(p); };
    return ray_blocked_by_opaque_block(query, from, to);
}

// Runs the cheap tests first: distance, then facing, then the rays, which need block lookups. A
// null `blocks` leaves the rays out, so distance and facing decide alone.
bool is_npc_in_legacy_skin_view(const types::Location& viewer, const types::Location& npc,
                                const BlockQuery* blocks) {
    const Vec3 eye{viewer.x, viewer.y + kEyeHeight, viewer.z};
    const double dx = npc.x - eye.x, dy = npc.y + kNpcAimHeight - eye.y, dz = npc.z - eye.z;
    const double h = dx * dx + dy * dy + dz * dz;
    if (!std::isfinite(h)) return false;
    // Returning here also keeps h above zero for the division by its root below.
    if (h <= kAlwaysSeenSq) return true;
    if (h > kNeverSeenSq) return false;
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    const double yaw = static_cast<double>(viewer.yaw) * kDeg;
    const double pitch = static_cast<double>(viewer.pitch) * kDeg;
    // Unit look vector: yaw 0 and pitch 0 give +z, yaw 90 gives -x, and a positive pitch looks
    // down.
    const double fx = -std::sin(yaw) * std::cos(pitch), fy = -std::sin(pitch),
                 fz = std::cos(yaw) * std::cos(pitch);
    // NaN (from a non-finite look) fails the comparison and reads as not facing.
    if (!((dx * fx + dy * fy + dz * fz) / std::sqrt(h) >= kFacingCos)) return false;
    if (blocks == nullptr) return true;
    // One clear ray is enough. The second, aimed 0.6 higher, is cast only when the first is
    // blocked, so an NPC behind a low wall can still count as seen.
    if (!ray_blocked_by_opaque_block(*blocks, eye, {npc.x, npc.y + 1.0, npc.z})) return true;
    return !ray_blocked_by_opaque_block(*blocks, eye, {npc.x, npc.y + 1.6, npc.z});
}

bool is_npc_in_legacy_skin_view(const types::Location& viewer, const types::Location& npc,
                                const world::World* world) {
    // The cast picks the BlockQuery overload; a bare nullptr would fit both pointer overloads and
    // be ambiguous.
    if (world == nullptr)
        return is_npc_in_legacy_skin_view(viewer, npc, static_cast<const BlockQuery*>(nullptr));
    const BlockQuery query = [world](const types::BlockPos& p) {
        return world->get_block_if_loaded(p);
    };
    return is_npc_in_legacy_skin_view(viewer, npc, &query);
}

// Limits the text to max_units UTF-16 units while cutting the UTF-8 bytes only between characters.
// Text that already fits is returned unchanged, even when it ends in a section sign.
std::string clamp_legacy_scoreboard_str(std::string_view text, std::size_t max_units) {
    if (common::utf16_length(text) <= max_units) return std::string(text);
    std::size_t units = 0;
    std::size_t cut = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; a stray continuation byte is taken as a
        // character of one byte.
        std::size_t len = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 1;
        // A sequence cut off by the end of the text is shortened to what is there, which keeps i
        // within bounds.
        if (i + len > text.size()) len = text.size() - i;
        // Characters of four bytes need a surrogate pair. With a limit of 3, two letters and an
        // emoji come to 4 units, so the emoji is dropped whole and two letters remain.
        const std::size_t u = len == 4 ? 2 : 1;
        if (units + u > max_units) break;
        units += u;
        i += len;
        cut = i;
    }
    std::string out(text.substr(0, cut));
    // C2 A7 is the section sign that starts a formatting code. The cut may have separated it from
    // its code letter, so signs left at the end are removed, several in a row if need be.
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\xC2\xA7") == 0)
        out.resize(out.size() - 2);
    return out;
}

}  // namespace orvane::server
