// Loading plug-in libraries: every refusal with its message, what happens to
// the library afterwards, and the directory scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orvane/plugin/manager.hpp"
#include "orvane/testkit/temp_dir.hpp"

namespace orvane::plugin {
namespace {
namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
    return fs::path(ORVANE_PLUGIN_FIXTURE_DIR) / ("fixture_" + name + ".so");
}

// A file that can't be opened yields an empty string and no error, so a log that was never created
// reads the same as an empty one.
std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test loads private copies, so no two tests share a loaded library.
class LibraryTest : public testing::Test {
protected:
    void SetUp() override {
        // Set up before any test body runs, so the variable is in place when a fixture library is
        // loaded and its plug-in is created.
        log_path = dir / "fixture.log";
        ::setenv("ORVANE_FIXTURE_LOG", log_path.c_str(), 1);
    }
    // The environment belongs to the whole process, so the path must not carry over to later
    // tests.
    void TearDown() override { ::unsetenv("ORVANE_FIXTURE_LOG"); }

    // The optional second name lets one fixture appear under several file names, which the
    // directory scans use to control order and extension. An empty one means the fixture's own
    // name plus ".so".
    fs::path copy(const std::string& name, const std::string& as = "") {
        fs::create_directories(dir / "plugins");
        const fs::path to = dir / "plugins" / (as.empty() ? name + ".so" : as);
        fs::copy_file(fixture(name), to, fs::copy_options::overwrite_existing);
        return to;
    }
    std::string log() const { return read_all(log_path); }

    // Members are destroyed in reverse order, so the manager and its plug-ins go while the
    // directory with their library files is still there.
    testkit::TempDir dir;
    fs::path log_path;
    PluginManager manager;
};

struct Refusal {
    const char* fixture;
    const char* message;     // the full text starts with this; {} is the path
    bool over_system_error;  // a system text follows after ": "
    bool pinned;             // create was called, so the library stays
};

class RefusalTest : public LibraryTest, public testing::WithParamInterface<Refusal> {};

// Only the first placeholder is replaced, and a text without one comes back unchanged.
std::string fill(std::string text, const std::string& path) {
    const auto at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}

TEST_P(RefusalTest, IsRefusedWithItsMessage) {
    const Refusal& r = GetParam();
    const fs::path path = copy(r.fixture);
    // The count covers the whole process and earlier tests may have raised it, so only the
    // difference is checked.
    const std::size_t pinned_before = pinned_library_count();

    auto result = manager.load_dynamic_file(path);

    ASSERT_FALSE(result.has_value());
    const std::string expected = fill(r.message, path.string());
    const std::string full = result.error().full();
    // The underlying text varies, so it is checked only for being there: the full text must start
    // with the message and ": " and be longer than both together.
    if (r.over_system_error) {
        EXPECT_EQ(result.error().message(), expected);
        EXPECT_EQ(full.rfind(expected + ": ", 0), 0U) << full;
        EXPECT_GT(full.size(), expected.size() + 2);
    } else {
        EXPECT_EQ(full, expected);
    }
    // Once create has been called the library must stay loaded even though the plug-in was
    // refused; a refusal before that point adds nothing to the count.
    EXPECT_EQ(pinned_library_count(), pinned_before + (r.pinned ? 1 : 0));
    EXPECT_TRUE(manager.loaded_metadata().empty());
}

// Held as a std::string so that it can be joined with + when the mismatch message is put together.
const std::string fp_host = std::string(build_abi_fingerprint());

// The pinned flag separates the stages. Version, symbol and fingerprint refusals come before
// create runs, while create_null and metadata_throws come after it. For metadata_throws, the text
// below the message is the plug-in's panic and not a system error.
const Refusal refusals[] = {
    {"wrong_api_version", "plugin '{}' ABI version mismatch: expected 1, got 2", false, false},
    {"missing_api_version", "plugin '{}' missing symbol 'orvane_plugin_api_version'", true, false},
    {"missing_fingerprint",
     "plugin '{}' missing symbol 'orvane_plugin_abi_fingerprint' (rebuild plugin against current "
     "orvane-plugin)",
     true, false},
    {"missing_destroy", "plugin '{}' missing symbol 'orvane_destroy_plugin'", true, false},
    {"missing_create", "plugin '{}' missing symbol 'orvane_create_plugin'", true, false},
    {"fingerprint_not_utf8", "plugin '{}' exported non-UTF-8 ABI fingerprint", true, false},
    {"create_null",
     "plugin '{}' returned null from orvane_create_plugin (constructor failed or panicked)", false,
     true},
    {"metadata_throws", "plugin '{}' failed in metadata()", true, true},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, RefusalTest, testing::ValuesIn(refusals),
                         [](const auto& param_info) {
                             return std::string(param_info.param.fixture);
                         });

TEST_F(LibraryTest, MetadataPanicTextIsKeptUnderTheMessage) {
    const fs::path path = copy("metadata_throws");
    auto result = manager.load_dynamic_file(path);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(
        result.error().full(),
        "plugin '" + path.string() +
            "' failed in metadata(): dynamic plugin panicked in metadata(): metadata exploded");
    // The object already existed when metadata failed, so it must still be destroyed, which the
    // plug-in's log line proves.
    EXPECT_NE(log().find("metadata-throws destroyed"), std::string::npos);
}

TEST_F(LibraryTest, FingerprintDescriptorsOutOfRangeAreRefused) {
    struct Case {
        const char* fixture;
        std::string ptr;  // empty: any non-null pointer
        int len;
    };
    // The limit is inclusive: 4097 bytes is refused here as a bad descriptor, while the 4096-byte
    // fixture of the next test gets as far as the comparison. The null case has a plausible
    // length, so the pointer alone must cause its refusal.
    for (const Case& c : {Case{"fingerprint_empty", "", 0}, Case{"fingerprint_too_long", "", 4097},
                          Case{"fingerprint_null", "0x0", 5}}) {
        const fs::path path = copy(c.fixture);
        auto result = manager.load_dynamic_file(path);
        ASSERT_FALSE(result.has_value()) << c.fixture;
        const std::string prefix =
            "plugin '" + path.string() + "' returned invalid ABI fingerprint descriptor (ptr=";
        const std::string full = result.error().full();
        EXPECT_EQ(full.rfind(prefix, 0), 0U) << full;
        EXPECT_TRUE(full.ends_with(", len=" + std::to_string(c.len) + ")")) << full;
        // Cuts out the text between "ptr=" and the first comma, so "(ptr=0x0, len=5)" gives "0x0".
        // The search starts at the beginning of the message, so the path must not contain a comma.
        const std::string ptr = full.substr(prefix.size(), full.find(',') - prefix.size());
        if (c.ptr.empty()) {
            EXPECT_EQ(ptr.rfind("0x", 0), 0U) << ptr;
            EXPECT_NE(ptr, "0x0");
        } else {
            EXPECT_EQ(ptr, c.ptr);
        }
    }
}

// Both fingerprints must appear in full, including one of the greatest permitted length, which
// shows that the message doesn't shorten them.
TEST_F(LibraryTest, FingerprintOfAnotherBuildIsRefusedWithBothTexts) {
    for (auto [name, plugin_text] :
         {std::pair<std::string, std::string>{"fingerprint_different",
                                              "orvane_plugin 0.0.9|some-other-target|Debug"},
          {"fingerprint_4096", std::string(4096, 'x')}}) {
        const fs::path path = copy(name);
        auto result = manager.load_dynamic_file(path);
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error().full(), "plugin '" + path.string() +
                                             "' ABI fingerprint mismatch: host='" + fp_host +
                                             "', plugin='" + plugin_text + "'");
    }
}

TEST_F(LibraryTest, LibraryThatFailsBeforeCreateRunsNoPluginCode) {
    copy("wrong_api_version");
    manager.load_dynamic_file(dir / "plugins" / "wrong_api_version.so");
    // Holds whether the log is empty or was never created; either way the plug-in wrote nothing.
    EXPECT_EQ(log(), "");
}

TEST_F(LibraryTest, MissingFileFailsToLoad) {
    const fs::path path = dir / "nothing.so";
    auto result = manager.load_dynamic_file(path);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "failed to load dynamic plugin '" + path.string() + "'");
    // One entry for the manager's message and one for the cause beneath it.
    EXPECT_EQ(result.error().chain().size(), 2U);
}

TEST_F(LibraryTest, PassingLibraryIsRegisteredAndStaysLoaded) {
    const std::size_t pinned_before = pinned_library_count();
    auto result = manager.load_dynamic_file(copy("passing"));
    ASSERT_TRUE(result.has_value()) << result.error().full();
    // The id comes from the plug-in's metadata and is unrelated to the file name, passing.so.
    EXPECT_EQ(result->id, "fixture-twin");
    EXPECT_EQ(result->description, "loaded from a library");
    ASSERT_EQ(manager.loaded_metadata().size(), 1U);
    EXPECT_EQ(manager.loaded_metadata()[0], *result);
    EXPECT_TRUE(manager.plugins()[0].instance.is_dynamic());
    EXPECT_EQ(pinned_library_count(), pinned_before);  // held by its instance
}

TEST_F(LibraryTest, LibraryExportsOnlyItsEntryPoints) {
    auto library = common::platform::SharedLibrary::load(copy("passing"));
    ASSERT_TRUE(library.has_value()) << library.error().full();
    // These four names are what the host looks up, so a library that hides one of them can't be
    // loaded as a plug-in.
    for (const char* name :
         {api_version_symbol, abi_fingerprint_symbol, create_plugin_symbol, destroy_plugin_symbol})
        EXPECT_TRUE(library->symbol(name).has_value()) << name;
    // Its own copies of the framework and the shared libraries stay private.
    for (const char* name :
         {"_ZN6orvane6plugin21build_abi_fingerprintEv", "_ZNK6orvane6common5Error4fullB5cxx11Ev"})
        EXPECT_FALSE(library->symbol(name).has_value()) << name;
    library->unload();
}

TEST_F(LibraryTest, BareFileNameMeansTheFileInTheWorkingDirectory) {
    copy("passing");
    // The working directory is shared by the whole process. It is put back before the first
    // assertion, since a failing ASSERT returns at once and would leave it changed for later
    // tests.
    const fs::path previous = fs::current_path();
    fs::current_path(dir / "plugins");
    // The system loader looks up a name without a slash in its search paths and not in the working
    // directory, so this works only if load turns the name into a path first.
    auto library = common::platform::SharedLibrary::load("passing.so");
    fs::current_path(previous);
    ASSERT_TRUE(library.has_value()) << library.error().full();
    library->unload();
}

TEST_F(LibraryTest, DuplicateIdIsDestroyedThroughItsLibraryAndPinned) {
    ASSERT_TRUE(manager.load_dynamic_file(copy("passing")).has_value());
    const std::size_t pinned_before = pinned_library_count();
    // The id is known only once the plug-in exists and has given its metadata, so the second one
    // is created before it can be refused. The log shows this as two creations followed by one
    // destruction; the first plug-in stays registered.
    auto result = manager.load_dynamic_file(copy("duplicate_id"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().full(), "plugin 'fixture-twin' is already registered");
    EXPECT_EQ(pinned_library_count(), pinned_before + 1);
    EXPECT_EQ(log(), "fixture-twin created\nfixture-twin created\nfixture-twin destroyed\n");
    EXPECT_EQ(manager.loaded_metadata().size(), 1U);
}

TEST_F(LibraryTest, DirectoryIsLoadedInByteOrderOfPaths) {
    // The files are refused on purpose: each refusal names its path, so the results reveal the
    // order of the scan.
    copy("wrong_api_version", "c.so");
    copy("wrong_api_version", "a.SO");
    copy("wrong_api_version", "B.so");
    copy("wrong_api_version", "a.so.old");
    // A directory with a matching extension must be skipped, as must a.so.old and notes.txt. That
    // leaves three results from six entries.
    fs::create_directories(dir / "plugins" / "b.so");
    std::ofstream(dir / "plugins" / "notes.txt") << "x";

    auto results = manager.load_directory(dir / "plugins");

    ASSERT_EQ(results.size(), 3U);
    // Upper-case letters sort before lower-case ones in byte order: B is 0x42, a is 0x61 and c is
    // 0x63. The a.SO entry also shows that the extension is matched without regard to case.
    const char* names[] = {"B.so", "a.SO", "c.so"};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_FALSE(results[i].has_value());
        EXPECT_EQ(results[i].error().full(), "plugin '" + (dir / "plugins" / names[i]).string() +
                                                 "' ABI version mismatch: expected 1, got 2");
    }
}

TEST_F(LibraryTest, FailingLibraryDoesNotStopTheOthers) {
    copy("missing_create", "a.so");
    copy("passing", "b.so");
    auto results = manager.load_directory(dir / "plugins");
    // There is one result for each library, in scan order, with failures keeping their place, so
    // results[1] belongs to b.so.
    ASSERT_EQ(results.size(), 2U);
    EXPECT_FALSE(results[0].has_value());
    ASSERT_TRUE(results[1].has_value());
    EXPECT_EQ(results[1]->id, "fixture-twin");
}

TEST_F(LibraryTest, MissingDirectoryGivesNothingAndAFileOneError) {
    // An absent directory counts as having no plug-ins and is not an error, unlike a path that
    // exists but can't be read as a directory.
    EXPECT_TRUE(manager.load_directory(dir / "absent").empty());
    const fs::path file = dir / "plain.txt";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is scanned.
    std::ofstream(file) << "x";
    auto results = manager.load_directory(file);
    ASSERT_EQ(results.size(), 1U);
    ASSERT_FALSE(results[0].has_value());
    EXPECT_EQ(results[0].error().full().rfind("failed to read '" + file.string() + "': ", 0), 0U)
        << results[0].error().full();
}

}  // namespace
}  // namespace orvane::plugin
