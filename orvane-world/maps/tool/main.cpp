// orvane-maps: the offline map tools. "import" turns downloaded maps into
// arenas, "build" writes the built-in maps, "lobby" writes the hub world.
#include <CLI/CLI.hpp>

#include "commands.hpp"

// Parses the command line into one options struct per subcommand and hands the chosen one to its
// run function, whose result becomes the exit code. Reports go to stdout and problems with the
// whole run to stderr.
int main(int argc, char** argv) {
    using namespace orvane::maps_tool;
    CLI::App app{
        "Orvane map tools: import downloaded DizEraz maps, build the built-in maps and the hub",
        "orvane-maps"};
    // Exactly one subcommand must be given, which is why the last return can assume lobby.
    app.require_subcommand(1);

    // CLI11 keeps references to these fields and fills them while parsing, so the structs must
    // live until then. Options that are not given keep the defaults from commands.hpp.
    ImportOptions import_options;
    auto* import_cmd =
        app.add_subcommand("import", "Import downloaded maps into arena worlds and arena files");
    import_cmd->add_option("downloads", import_options.downloads, "Root of the downloaded maps")
        ->required();
    import_cmd->add_option("--maps-out", import_options.maps_out, "Folder of the arena worlds");
    import_cmd->add_option("--config-out", import_options.config_out, "Folder of the arena files");
    import_cmd->add_option("--sources", import_options.sources, "Where to write the sources list");

    BuildOptions build_options;
    auto* build_cmd = app.add_subcommand("build", "Build, validate and write built-in maps");
    build_cmd->add_option("slugs", build_options.slugs, "Slugs of the maps to build");
    build_cmd->add_flag("--all", build_options.all, "Build all eighteen maps");
    build_cmd->add_option("--maps-out", build_options.maps_out, "Folder of the arena worlds");
    build_cmd->add_option("--config-out", build_options.config_out, "Folder of the arena files");

    LobbyOptions lobby_options;
    auto* lobby_cmd = app.add_subcommand("lobby", "Write the main lobby world dz_lobby");
    lobby_cmd->add_option("--maps-dir", lobby_options.maps_dir, "Folder that receives dz_lobby");

    // This macro returns from main itself on a parse error or a help request.
    CLI11_PARSE(app, argc, argv);
    if (*import_cmd) return run_import(import_options, stdout, stderr);
    if (*build_cmd) {
        // Rejects both wrong cases at once: neither given compares false with false, both given
        // compares true with true.
        if (build_options.all == !build_options.slugs.empty()) {
            std::fputs("build: give slugs or --all\n", stderr);
            return 2;
        }
        return run_build(build_options, stdout, stderr);
    }
    return run_lobby(lobby_options, stdout, stderr);
}
