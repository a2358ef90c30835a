// Region files: a 4 KiB location table, a 4 KiB timestamp table, then each
// chunk's zlib-compressed NBT in whole 4096-byte sectors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "orvane/world/anvil.hpp"

namespace orvane::world {
namespace fs = std::filesystem;

namespace {

// Offsets and counts in the location table are in this unit, so sector 2 starts at byte 8192.
constexpr std::uint64_t kSector = 4096;
constexpr std::uint64_t kHeader = 8192;
// Largest value that fits the three offset bytes of a location entry; save_chunk refuses to go
// beyond it.
constexpr std::uint32_t kMaxSectorOffset = 0xFFFFFF;

// Call this straight after the failing system call, since a later library call may overwrite
// errno.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Owns one open file descriptor.
class File {
public:
    // Takes ownership: the descriptor is closed when this object goes out of scope, so the early
    // error returns below need no cleanup.
    explicit File(int fd) : fd_(fd) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would make two objects close the same descriptor number, which might by then belong
    // to another file.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return fd_; }

    AnvilResult<std::uint64_t> length() const {
        struct stat st{};
        if (::fstat(fd_, &st) != 0) return std::unexpected(AnvilError::io(last_error()));
        // Opening a directory read-only succeeds on POSIX, so a folder named like a region file is
        // caught here.
        if (S_ISDIR(st.st_mode))
            return std::unexpected(AnvilError::io(std::make_error_code(std::errc::is_a_directory)));
        return static_cast<std::uint64_t>(st.st_size);
    }
    // Loops because pread may return fewer bytes than asked. The position is passed in, so the
    // descriptor's own file position is neither used nor moved.
    AnvilResult<void> read_at(std::uint8_t* out, std::size_t n, std::uint64_t off) const {
        while (n > 0) {
            ssize_t r = ::pread(fd_, out, n, static_cast<off_t>(off));
            if (r < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(AnvilError::io(last_error()));
            }
            // Zero means end of file with bytes still owed; without this check the loop would spin
            // forever.
            if (r == 0) return std::unexpected(AnvilError::io("failed to fill whole buffer"));
            out += r;
            n -= static_cast<std::size_t>(r);
            off += static_cast<std::uint64_t>(r);
        }
        return {};
    }
    // Repeats pwrite until every byte is taken. Writing past the end extends the file, which is
    // how save_chunk appends sectors.
    AnvilResult<void> write_at(const std::uint8_t* in, std::size_t n, std::uint64_t off) const {
        while (n > 0) {
            ssize_t r = ::pwrite(fd_, in, n, static_cast<off_t>(off));
            if (r < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(AnvilError::io(last_error()));
            }
            in += r;
            n -= static_cast<std::size_t>(r);
            off += static_cast<std::uint64_t>(r);
        }
        return {};
    }
    AnvilResult<void> sync() const {
        if (::fsync(fd_) != 0) return std::unexpected(AnvilError::io(last_error()));
        return {};
    }

private:
    int fd_;
};

// Mixes folder hash and region coordinates into one number. The casts to 32 bits stop a negative
// coordinate from sign-extending, and the two different multipliers keep (1, 2) and (2, 1) apart.
// The final shifts bring high bits down, because stripe_of keeps just the lowest eight.
std::uint64_t mix_stripe(std::uint64_t h, std::int32_t a, std::int32_t b) {
    h ^= std::uint64_t{static_cast<std::uint32_t>(a)} * 0x9E3779B97F4A7C15ULL;
    h ^= std::uint64_t{static_cast<std::uint32_t>(b)} * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 33);
}

// Region (-1, 2) becomes r.-1.2.mca; list_existing_chunks parses the same pattern back.
fs::path region_file(const fs::path& dir, std::int32_t rx, std::int32_t rz) {
    return dir / fmt::format("r.{}.{}.mca", rx, rz);
}

// Built byte by byte, so the result does not depend on the host's byte order: 00 00 10 01 gives
// 4097.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Whether a path exists: false only for "does not exist"; other failures are errors.
AnvilResult<bool> path_exists(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0) return true;
    if (errno == ENOENT) return false;
    return std::unexpected(AnvilError::io(last_error()));
}

// from_chars takes a minus sign but no plus, so one leading plus is stripped first. The whole text
// must be consumed: 12a returns false, though out then already holds 12.
bool parse_i32(std::string_view s, std::int32_t& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && ptr == s.data() + s.size();
}

}  // namespace

// One table for the process, so separate AnvilStorage objects on the same folder share locks. Its
// size of 256 must match the 0xFF mask in stripe_of.
common::RankedStripes<256>& global_region_locks() {
    static common::RankedStripes<256> locks{ranks::region_file};
    return locks;
}

// Hashes the resolved path rather than its spelling, so a symlink or a relative path to the same
// folder picks the same locks.
std::uint64_t canonical_path_hash(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) {
        // Not there yet: resolve what exists and normalise the rest by its text.
        fs::path abs = path.is_absolute() ? path : fs::absolute(path, ec);
        if (ec) abs = path;
        // Resolves links in the leading part that exists and appends the remainder as text.
        resolved = fs::weakly_canonical(abs, ec);
        if (ec) resolved = abs.lexically_normal();
    }
    // Trailing slashes are dropped next, so /w/region/ and /w/region hash alike, while a lone / is
    // kept.
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ULL;
    }
    return h;
}

// First-fit search for a run of free sectors, falling back to the end of the file. With five
// sectors and just sector 3 taken, one wanted sector gives 2, but two give 5, since neither gap is
// long enough.
std::uint32_t allocate_sectors(std::span<const std::uint8_t> header, std::uint64_t file_length,
                               std::uint32_t wanted) {
    // Rounds a partial last sector up, so 8193 bytes count as 3 sectors, and counts the two table
    // sectors even for an empty file.
    std::uint64_t total64 = std::max<std::uint64_t>((file_length + kSector - 1) / kSector, 2);
    // Offsets are 24-bit, so nothing past 2^24 + 255 sectors can be in use.
    const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(total64, 1u << 25));
    std::vector<std::uint8_t> used(total, 0);
    used[0] = used[1] = 1;
    // Reads the location table alone: 1024 entries of four bytes, fewer if the span is shorter.
    for (std::size_t i = 0; i < 1024 && 4 * i + 3 < header.size(); ++i) {
        const std::uint8_t* e = header.data() + 4 * i;
        const std::uint32_t offset =
            (std::uint32_t{e[0]} << 16) | (std::uint32_t{e[1]} << 8) | e[2];
        const std::uint32_t count = e[3];
        if (count == 0) continue;
        // Clipped to total, so an entry that points past the end of the file cannot write outside
        // the used map.
        for (std::uint64_t s = offset; s < std::uint64_t{offset} + count && s < total; ++s)
            used[static_cast<std::size_t>(s)] = 1;
    }
    std::uint32_t run = 0;
    for (std::size_t s = 2; s < total; ++s) {
        if (used[s]) {
            run = 0;
            continue;
        }
        // The run ends at s, so its start is s + 1 - wanted: three sectors ending at 9 start at 7.
        if (++run == wanted) return static_cast<std::uint32_t>(s + 1 - wanted);
    }
    // Clamped before narrowing; a huge length would otherwise wrap to a small offset and get past
    // the caller's 24-bit check.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total64, 0xFFFFFFFFu));
}

AnvilStorage::AnvilStorage(const fs::path& world_folder) : region_dir_(world_folder / "region") {
    // The folder is made first so that every spelling of it resolves to one path.
    std::error_code ec;
    // A failure is not reported here. save_chunk creates the folder again and returns the error
    // then.
    fs::create_directories(region_dir_, ec);
    path_hash_ = canonical_path_hash(region_dir_);
}

// Accepts a relative path made of plain names and rebuilds it piece by piece. A parent step is
// refused wherever it stands, so a/../b fails although it would stay below base.
AnvilResult<AnvilStorage> AnvilStorage::new_under(const fs::path& base, std::string_view relative) {
    if (relative.empty())
        return std::unexpected(AnvilError::corrupt("world relative path must not be empty"));
    const fs::path rel{std::string(relative)};
    fs::path kept;
    bool any = false;
    // Joining an absolute path with the / operator would discard base, so a rooted path is
    // refused.
    if (rel.has_root_name() || rel.has_root_directory())
        return std::unexpected(AnvilError::corrupt(
            fmt::format("unsafe path traversal component in {:?}", std::string(relative))));
    for (const auto& part : rel) {
        const std::string s = part.string();
        // A trailing slash yields an empty part; that and single dots add nothing to the path.
        if (s == "." || s.empty()) continue;
        if (s == "..")
            return std::unexpected(AnvilError::corrupt(
                fmt::format("unsafe path traversal component in {:?}", std::string(relative))));
        kept /= part;
        any = true;
    }
    // Input such as ./ has no name left and would stand for base itself.
    if (!any)
        return std::unexpected(AnvilError::corrupt(
            fmt::format("world relative path must resolve to a subdirectory, got {:?}",
                        std::string(relative))));
    return AnvilStorage(base / kept);
}

// Gives 0 to 255. Two regions may land on the same stripe, which costs waiting but mixes up no
// data; each method here holds one stripe at a time.
std::size_t AnvilStorage::stripe_of(std::int32_t rx, std::int32_t rz) const {
    return static_cast<std::size_t>(mix_stripe(path_hash_, rx, rz) & 0xFF);
}

// An empty optional means the chunk was never stored: no file, an empty file or a zero table
// entry. Damaged data comes back as an error instead.
AnvilResult<std::optional<Chunk>> AnvilStorage::load_chunk(std::int32_t cx, std::int32_t cz) const {
    // The shift rounds down for negatives, so chunk -1 is in region -1 and chunk -33 in region -2.
    const std::int32_t rx = cx >> 5, rz = cz >> 5;
    // Held until return, so a save through this lock table cannot change the entry between reading
    // it and reading the record.
    std::lock_guard lock(global_region_locks()[stripe_of(rx, rz)]);
    const fs::path path = region_file(region_dir_, rx, rz);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<Chunk>{};
        return std::unexpected(AnvilError::io(last_error()));
    }
    File file(fd);
    auto len = file.length();
    if (!len) return std::unexpected(len.error());
    // save_chunk creates the file before it writes the header, so an interrupted first save can
    // leave it empty.
    if (*len == 0) return std::optional<Chunk>{};
    if (*len < kHeader) return std::unexpected(AnvilError::corrupt("truncated region header"));
    // Row by z, column by x. Chunk (-1, 2) gives 2 * 32 + 31 = 95, so its entry is at byte 380;
    // the mask also maps negatives to 0..31.
    const std::size_t slot = static_cast<std::size_t>((cz & 31) * 32 + (cx & 31));
    std::uint8_t entry[4];
    if (auto r = file.read_at(entry, 4, 4 * slot); !r) return std::unexpected(r.error());
    if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0 && entry[3] == 0)
        return std::optional<Chunk>{};
    const std::uint64_t offset = (std::uint64_t{entry[0]} << 16) | (entry[1] << 8) | entry[2];
    const std::uint64_t count = entry[3];
    // Sectors 0 and 1 hold the two tables, so no chunk can start there.
    if (offset < 2 || count == 0)
        return std::unexpected(AnvilError::corrupt(
            fmt::format("invalid location entry offset={} count={}", offset, count)));
    // Makes sure the five head bytes, length and compression type, lie inside the file.
    if (offset * kSector + 5 > *len)
        return std::unexpected(AnvilError::corrupt("chunk sector offset past end of file"));
    std::uint8_t head[5];
    if (auto r = file.read_at(head, 5, offset * kSector); !r) return std::unexpected(r.error());
    const std::uint64_t length = be32(head);
    const std::uint8_t compression = head[4];
    // The length counts the type byte and the data but not its own four bytes, so one sector
    // allows at most 4092. Checking before the allocation below bounds its size, and refusing zero
    // keeps length - 1 from wrapping.
    if (length + 4 > count * kSector || length == 0 || offset * kSector + 4 + length > *len)
        return std::unexpected(AnvilError::corrupt(
            fmt::format("invalid chunk payload length {} (sectors={})", length, count)));
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(length - 1));
    if (auto r = file.read_at(payload.data(), payload.size(), offset * kSector + 5); !r)
        return std::unexpected(r.error());
    // Type 1 is read as gzip and 2 as zlib; save_chunk writes 2.
    if (compression != 1 && compression != 2)
        return std::unexpected(AnvilError::unsupported_compression(compression));
    auto doc = compression == 1 ? nbt::from_gzip_bytes(payload) : nbt::from_zlib_bytes(payload);
    if (!doc) return std::unexpected(AnvilError::nbt(std::move(doc.error())));
    auto chunk = chunk_from_nbt(cx, cz, doc->second);
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    return std::optional<Chunk>(std::move(*chunk));
}

// Writes the new record to free sectors, syncs it, and then points the table at it. A failure
// before the table write leaves the old entry and the old record in place.
AnvilResult<void> AnvilStorage::save_chunk(const Chunk& chunk) const {
    const std::int32_t rx = chunk.x >> 5, rz = chunk.z >> 5;
    std::lock_guard lock(global_region_locks()[stripe_of(rx, rz)]);
    std::error_code ec;
    fs::create_directories(region_dir_, ec);
    if (ec) return std::unexpected(AnvilError::io(ec));
    // Encoding comes before the file is opened, so a chunk that fails here or is too large leaves
    // the region file untouched.
    auto compressed = nbt::to_zlib_bytes("", chunk_to_nbt(chunk));
    if (!compressed) return std::unexpected(AnvilError::nbt(std::move(compressed.error())));
    const std::uint64_t n = compressed->size();
    // Adds the five head bytes and rounds up: 4091 compressed bytes fill one sector, 4092 need
    // two.
    const std::uint64_t sectors = (n + 5 + kSector - 1) / kSector;
    // The sector count has a single byte in the location entry.
    if (sectors > 255) return std::unexpected(AnvilError::chunk_too_large(n + 5));
    // Zero-filled to whole sectors, so the tail after the data is padding and the file grows by
    // full sectors.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(sectors * kSector), 0);
    put_be32(record.data(), static_cast<std::uint32_t>(n + 1));
    record[4] = 2;
    std::memcpy(record.data() + 5, compressed->data(), compressed->size());

    const fs::path path = region_file(region_dir_, rx, rz);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(AnvilError::io(last_error()));
    File file(fd);
    auto len = file.length();
    if (!len) return std::unexpected(len.error());
    std::vector<std::uint8_t> header(kHeader, 0);
    std::uint64_t file_len = *len;
    // A partial header is refused rather than overwritten, as it may belong to a damaged file.
    if (file_len > 0 && file_len < kHeader)
        return std::unexpected(AnvilError::corrupt("truncated region header"));
    if (file_len == 0) {
        // A new file gets both tables as zeros, which load_chunk reads as no chunk in each slot.
        if (auto r = file.write_at(header.data(), header.size(), 0); !r) return r;
        file_len = kHeader;
    } else if (auto r = file.read_at(header.data(), header.size(), 0); !r) {
        return r;
    }
    // The header still lists this chunk's old sectors as used, so the new record never lands on
    // them. They become free for a later save once the entry is replaced.
    const std::uint32_t first =
        allocate_sectors(header, file_len, static_cast<std::uint32_t>(sectors));
    if (first > kMaxSectorOffset)
        return std::unexpected(AnvilError::corrupt(
            fmt::format("region sector offset {} exceeds 24-bit Anvil limit", first)));
    if (auto r = file.write_at(record.data(), record.size(), std::uint64_t{first} * kSector); !r)
        return r;
    // Must come before the table write; otherwise a crash could leave an entry pointing at data
    // that never reached the disk.
    if (auto r = file.sync(); !r) return r;
    const std::size_t slot = static_cast<std::size_t>((chunk.z & 31) * 32 + (chunk.x & 31));
    std::uint8_t entry[4];
    // Offset in the upper 24 bits, count in the lowest byte: sector 2 with one sector is stored as
    // 00 00 02 01.
    put_be32(entry, (first << 8) | static_cast<std::uint32_t>(sectors));
    if (auto r = file.write_at(entry, 4, 4 * slot); !r) return r;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    std::uint8_t stamp[4];
    // A clock set before 1970 is stored as 0.
    put_be32(stamp, secs < 0 ? 0u : static_cast<std::uint32_t>(secs));
    // Same slot in the second table, which begins one sector into the file.
    if (auto r = file.write_at(stamp, 4, 4096 + 4 * slot); !r) return r;
    return file.sync();
}

// Reads the location tables alone and decodes no chunk, so a listed position can still fail to
// load. Order follows the directory iterator, which is unspecified.
AnvilResult<std::vector<types::ChunkPos>> AnvilStorage::list_existing_chunks() const {
    std::vector<types::ChunkPos> out;
    auto exists = path_exists(region_dir_);
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) return out;
    std::error_code ec;
    fs::directory_iterator it(region_dir_, ec);
    if (ec) return std::unexpected(AnvilError::io(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(AnvilError::io(ec));
        std::error_code tec;
        if (it->is_directory(tec)) continue;
        const std::string name = it->path().filename().string();
        // The length test matters for r.mca, which passes both text tests because they share its
        // dot; size() - 6 would then wrap.
        if (name.size() <= 5 || !name.starts_with("r.") || !name.ends_with(".mca")) continue;
        // Drops two characters in front and four behind: r.-1.2.mca leaves -1.2.
        std::string_view mid = std::string_view(name).substr(2, name.size() - 6);
        auto dot = mid.find('.');
        if (dot == std::string_view::npos) continue;
        std::int32_t rx = 0, rz = 0;
        // A second dot stays in the latter part and makes its parse fail, so such names are
        // skipped.
        if (!parse_i32(mid.substr(0, dot), rx) || !parse_i32(mid.substr(dot + 1), rz)) continue;
        // Keeps the chunk coordinates below within 32 bits: 67108863 * 32 + 31 is exactly
        // 2147483647.
        if (rx < -67108864 || rx > 67108863 || rz < -67108864 || rz > 67108863) continue;
        // Scoped to one loop pass, so a long listing blocks a region's users just while its own
        // table is read.
        std::lock_guard lock(global_region_locks()[stripe_of(rx, rz)]);
        int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::unexpected(AnvilError::io(last_error()));
        File file(fd);
        auto len = file.length();
        if (!len) return std::unexpected(len.error());
        if (*len < kHeader) continue;
        std::vector<std::uint8_t> loc(4096);
        if (auto r = file.read_at(loc.data(), loc.size(), 0); !r) return std::unexpected(r.error());
        for (std::int32_t i = 0; i < 1024; ++i) {
            const std::uint8_t* e = loc.data() + 4 * i;
            const std::uint32_t offset = (std::uint32_t{e[0]} << 16) | (e[1] << 8) | e[2];
            if (offset < 2 || e[3] == 0) continue;
            // Reverses the slot formula: slot 95 in region (-1, 0) gives x = -32 + 31 = -1 and z =
            // 2.
            out.push_back({rx * 32 + (i & 31), rz * 32 + (i >> 5)});
        }
    }
    return out;
}

}  // namespace orvane::world
