#include "orvane/testkit/wait.hpp"

#include <thread>

namespace orvane::testkit {

::testing::AssertionResult wait_until(std::string_view what, std::chrono::milliseconds limit,
                                      const std::function<bool()>& ready) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready()) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionFailure()
           << "timed out after " << std::chrono::duration<double>(limit).count()
           << " s waiting for " << what;
}

}  // namespace orvane::testkit
