// Path settings read from game files: a relative path is resolved below a
// folder of the server and must stay inside it.
#pragma once

#include <string_view>

namespace orvane::types::config {

// Whether a relative path written in a file gets above the folder it is
// resolved against through ".." steps ("/" and "\" both separate steps).
// An absolute path never does: an operator who writes one means it.
bool climbs_out_of_folder(std::string_view path);

}  // namespace orvane::types::config
