// Cross-checks the byte forms with prismarine-nbt and node's zlib: files
// written here are read there to the same values, and the reverse.
#include <gtest/gtest.h>

#include "orvane/nbt/io.hpp"
#include "orvane/testkit/peers.hpp"
#include "orvane/testkit/temp_dir.hpp"

using namespace orvane::nbt;
namespace tk = orvane::testkit;

namespace {

// The same document as tests/peers/nbt-sample.js builds. prismarine-nbt
// reads and writes strings as plain UTF-8, so the text avoids NUL and
// characters above U+FFFF, where Modified UTF-8 differs.
NbtCompound sample() {
    // Both peer tests lean on this one value: it is what gets written for the peer to read, and
    // what the peer's files are compared with. A change here needs the same change in the peer's
    // builder, or both directions fail.
    NbtCompound c;
    c.insert("byte", std::int8_t{-7});
    c.insert("short", std::int16_t{300});
    c.insert("int", -123456);
    // This value needs more than 32 bits, so a reader that dropped the high half would show up.
    c.insert("long", std::int64_t{1234567890123});
    c.insert("longNeg", std::int64_t{-5});
    c.insert("float", 1.5f);
    c.insert("double", 3.141592653589793);
    c.insert("bytes", NbtByteArray{0, 127, -128, -1});
    c.insert("ints", NbtIntArray{1, -2, 2147483647});
    // The last value is -(2^53 + 1), which a double cannot hold, so a peer that passed longs
    // through plain JavaScript numbers would return a different one.
    c.insert("longs", NbtLongArray{1, -1, -9007199254740993});
    // A hex escape swallows every hex digit after it. The l after \xA9 ends the escape, but a
    // letter from a to f there would become part of it.
    c.insert("text", "h\xC3\xA9llo \xE4\xB8\xAD\xE6\x96\x87");
    c.insert("empty", "");
    c.insert("spaced key", 1);
    c.insert("list", NbtList{NbtTag(1), NbtTag(2), NbtTag(3)});
    c.insert("emptyList", NbtList{});
    NbtCompound a;
    a.insert("a", std::int8_t{1});
    c.insert("compounds", NbtList{NbtTag(a), NbtTag(NbtCompound{})});
    NbtCompound inner;
    inner.insert("deep", "x");
    NbtCompound nested;
    nested.insert("inner", inner);
    nested.insert("strs", NbtList{NbtTag("a"), NbtTag("b")});
    c.insert("nested", nested);
    // The inner lists differ in element type, one holding a Short and the other nothing, so each
    // list has to carry its own element type.
    c.insert("lists", NbtList{NbtTag(NbtList{NbtTag(std::int16_t{1})}), NbtTag(NbtList{})});
    return c;
}

std::vector<std::uint8_t> load(const std::filesystem::path& p) {
    const std::string s = tk::read_file(p);
    return {s.begin(), s.end()};
}

void save(const std::filesystem::path& p, const NbtResult<std::vector<std::uint8_t>>& bytes) {
    // ASSERT_TRUE needs a void function and returns only from this helper. The calling test is
    // marked failed but still runs on, without this file.
    ASSERT_TRUE(bytes) << bytes.error().message();
    tk::write_file(p,
                   std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

TEST(NbtPeer, PrismarineReadsWhatWeWrite) {
    tk::TempDir dir;
    const NbtCompound c = sample();
    save(dir / "cpp.nbt", to_bytes("sample", c));
    save(dir / "cpp.nbt.gz", to_gzip_bytes("sample", c));
    save(dir / "cpp.zlib", to_zlib_bytes("sample", c));
    // The network form takes no root name, unlike the three calls above.
    save(dir / "cpp.net", to_network_bytes(c));
    auto r = tk::run_node("nbt-read.js", {dir.path().string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The whole output is compared, so the peer must report these four files in this order with
    // nothing in between.
    EXPECT_EQ(r.out, "cpp.nbt ok\ncpp.nbt.gz ok\ncpp.zlib ok\ncpp.net ok\n") << r.err;
}

class NbtPeerFiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The peer runs once for the whole suite, and the tests below share its files and only
        // read them. A raw pointer lets the directory be removed at suite teardown instead of at
        // program exit.
        dir_ = new tk::TempDir();
        auto r = tk::run_node("nbt-write.js", {dir_->path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::vector<std::uint8_t> file(const char* name) { return load(*dir_ / name); }

    static tk::TempDir* dir_;
};
tk::TempDir* NbtPeerFiles::dir_ = nullptr;

TEST_F(NbtPeerFiles, WeReadWhatPrismarineWrites) {
    // Each pair must deduce to the same type for this list to compile, so the readers must share
    // one signature. The names decay to const char*, so their differing lengths do not matter.
    for (auto [name, reader] :
         {std::pair{"peer.nbt", &from_bytes}, std::pair{"peer.nbt.gz", &from_gzip_bytes},
          std::pair{"peer.zlib", &from_zlib_bytes}}) {
        auto r = reader(file(name));
        ASSERT_TRUE(r) << name << ": " << r.error().message();
        EXPECT_EQ(r->first, "sample") << name;
        EXPECT_EQ(r->second, sample()) << name << ": " << r->second.to_snbt();
    }
    auto net = from_network_bytes(file("peer.net"));
    ASSERT_TRUE(net) << net.error().message();
    EXPECT_EQ(*net, sample());
}

TEST_F(NbtPeerFiles, ReWritingGivesTheSameBytesModuloKeyOrder) {
    // Our writer sorts keys, so compare through a second read.
    auto r = from_bytes(file("peer.nbt"));
    ASSERT_TRUE(r);
    auto again = from_bytes(*to_bytes(r->first, r->second));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *r);
    // Sorting moves entries about but changes no entry's length, so the sizes must agree even
    // where the bytes do not.
    EXPECT_EQ(to_bytes(r->first, r->second)->size(), file("peer.nbt").size());
}

TEST_F(NbtPeerFiles, BombAndHostileListAreRefused) {
    // The error carries the limit that was hit, so this also pins which limit the plain call
    // applies.
    EXPECT_EQ(from_gzip_bytes(file("bomb.nbt.gz")).error(),
              NbtError::decompressed_too_large(default_decompressed_limit));
    EXPECT_EQ(from_network_bytes(file("wide.net")).error(), NbtError::budget_exceeded());
    // With room enough, both are ordinary documents.
    EXPECT_TRUE(from_gzip_bytes_with_budget(file("bomb.nbt.gz"), 32u << 20, default_byte_budget,
                                            default_node_budget));
    EXPECT_TRUE(from_network_bytes_with_budget(file("wide.net"), 64u << 20, 300'000));
}

}  // namespace
