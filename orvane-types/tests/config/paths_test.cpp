// Which relative path settings stay inside the folder they are resolved against.
#include <gtest/gtest.h>

#include "orvane/types/config/paths.hpp"

namespace orvane::types::config {
namespace {

// A path climbs out once its ".." parts outnumber the folders named before them:
// maps/../../twin_keeps goes to depth 1, 0, then -1, while maps/.. stops at 0.
TEST(PathSettings, OnlyRelativePathsThatGetAboveTheirFolderClimbOut) {
    struct Case {
        const char* path;
        bool climbs_out;
    };
    // Backslashes split parts as slashes do, only a part of exactly two dots goes up, and an
    // absolute path gives false even with ".." in it.
    const Case cases[] = {
        {"maps/twin_keeps", false},
        {"", false},
        {".", false},
        {"./maps//twin_keeps/", false},
        {"maps/../maps/twin_keeps", false},
        {"maps/..", false},
        {"/srv/orvane/maps/twin_keeps", false},
        {"/srv/orvane/../elsewhere", false},
        {"..", true},
        {"../twin_keeps", true},
        {"./../twin_keeps", true},
        {"maps/../../twin_keeps", true},
        {"maps/../..", true},
        {"..\\twin_keeps", true},
        {"maps\\..\\..\\twin_keeps", true},
        {"...", false},
        {"..twin_keeps", false},
    };
    for (const Case& c : cases) EXPECT_EQ(climbs_out_of_folder(c.path), c.climbs_out) << c.path;
}

}  // namespace
}  // namespace orvane::types::config
