// The three commands of orvane-maps.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::maps_tool {

struct BuildOptions {
    std::vector<std::string> slugs;
    bool all = false;
    std::filesystem::path maps_out = "maps/arenas";
    std::filesystem::path config_out = "config/dizeraz/arenas";
    bool lighting = true;
};
struct ImportOptions {
    std::filesystem::path downloads;
    std::filesystem::path maps_out = "maps/arenas";
    std::filesystem::path config_out = "config/dizeraz/arenas";
    std::filesystem::path sources;  // none when empty
};
struct LobbyOptions {
    std::filesystem::path maps_dir = "maps";
};

// Each returns the process exit code and prints one line per map on `out`.
int run_build(const BuildOptions& options, std::FILE* out, std::FILE* err);
int run_import(const ImportOptions& options, std::FILE* out, std::FILE* err);
int run_lobby(const LobbyOptions& options, std::FILE* out, std::FILE* err);

}  // namespace orvane::maps_tool
