// The general error's chain handling and full rendering.
#include "orvane/common/error.hpp"

namespace orvane::common {

// The chain runs from the outermost context at the front to the root cause at the back.
Error::Error(std::string message) {
    chain_.push_back(std::move(message));
}

namespace {
// message() and root() return references, so an empty chain needs a string that outlives the call.
const std::string empty_text;
}

const std::string& Error::message() const {
    return chain_.empty() ? empty_text : chain_.front();
}

const std::string& Error::root() const {
    return chain_.empty() ? empty_text : chain_.back();
}

Error Error::context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
    return std::move(*this);
}

Error Error::context(std::string outer) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
}

std::string Error::full() const {
    std::size_t total = 0;
    // Two extra bytes per entry leave room for the separators: "open" and "denied" give "open:
    // denied".
    for (const auto& t : chain_) total += t.size() + 2;
    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        if (i != 0) out += ": ";
        out += chain_[i];
    }
    return out;
}

}  // namespace orvane::common
