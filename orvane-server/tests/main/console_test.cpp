// Tests of the console loop: line endings, trimming, skipped lines, the
// logged outcomes, and the end at shutdown or end of input.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvane/common/log.hpp"
#include "orvane/server/main/console.hpp"

namespace orvane::server {
namespace {

using Result = plugin::CommandDispatchResult;

// Stands in for the server behind the console: it notes each dispatched line and answers by fixed
// rules. The hooks capture this, so the Fake must outlive the loop that uses them.
struct Fake {
    std::vector<std::string> seen;
    bool shutting_down = false;
    // Indexes start at 0, so -1 matches no dispatch and the shutdown never begins.
    int stop_after = -1;  // the dispatch with this index begins the shutdown

    ConsoleHooks hooks() {
        ConsoleHooks h;
        h.is_shutting_down = [this] { return shutting_down; };
        h.dispatch = [this](std::string_view line) {
            // The line arrives as a view, which may not outlive the call, so a copy is stored.
            seen.emplace_back(line);
            // The line has just been added, so size minus one is its index. The cast to int keeps
            // the comparison with -1 signed.
            if (static_cast<int>(seen.size()) - 1 == stop_after) shutting_down = true;
            // A default Result stands for a command that ran.
            if (line == "help") return Result{};
            if (line == "secret") return Result::no_permission("orvane.command.secret");
            if (line == "broken") return Result::failed("it broke");
            // The prefix is 14 characters long, so substr(14) leaves the argument alone.
            if (line.starts_with("dz forcestart "))
                return Result::failed("Unknown arena '" + std::string(line.substr(14)) + "'");
            // Without a space, find returns npos and substr takes the whole line as the label.
            std::string label(line.substr(0, line.find(' ')));
            // Takes off one leading slash. The line "/" thus gives an empty label, which is why
            // the log is expected to say "Unknown command ''".
            if (!label.empty() && label[0] == '/') label.erase(0, 1);
            return Result::unknown_command(label);
        };
        return h;
    }
};

// The capture belongs to the caller and must exist before the loop runs. The caller can then still
// read its records, with level and target, after the lines are returned.
std::vector<std::string> run(Fake& fake, const std::string& input, bool english,
                             common::log::Capture& capture) {
    std::istringstream in(input);
    console_loop(in, fake.hooks(), english);
    return capture.lines();
}

TEST(Console, LinesAreTrimmedAndBlankOnesSkipped) {
    common::log::Capture capture;
    Fake fake;
    // Line by line: "help" with spaces and a carriage return, an empty line, a line of blanks
    // only, "help" between two ideographic spaces (U+3000 in UTF-8), and a last line with no
    // newline. Two are skipped and three are dispatched, the unfinished one included.
    run(fake, "  help \r\n\n \t \r\n\xE3\x80\x80help\xE3\x80\x80\nlast line without end", true,
        capture);
    EXPECT_EQ(fake.seen, (std::vector<std::string>{"help", "help", "last line without end"}));
}

TEST(Console, OutcomesAreLoggedInTheServerLanguage) {
    struct Case {
        const char* line;
        bool english;
        const char* log;
    };
    const Case cases[] = {
        {"nosuch", true,
         "WARN orvane_server: \"Unknown command 'nosuch'. Type 'help' for available commands.\""},
        {"/", true,
         "WARN orvane_server: \"Unknown command ''. Type 'help' for available commands.\""},
        {"secret", true, "WARN orvane_server: \"Missing permission: orvane.command.secret\""},
        {"broken", true, "ERROR orvane_server: \"Command execution error: it broke\""},
        {"nosuch", false, "WARN orvane_server: 未知指令 'nosuch'，请输入 'help' 查看可用指令。"},
        {"secret", false, "WARN orvane_server: 缺少执行权限：orvane.command.secret"},
        {"broken", false, "ERROR orvane_server: 指令执行出错：it broke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new capture for each case, so records[0] belongs to this case alone.
        common::log::Capture capture;
        Fake fake;
        auto lines = run(fake, std::string(c.line) + "\n", c.english, capture);
        ASSERT_EQ(lines.size(), 1u);
        // The message is checked, whatever quoting the line format applies.
        auto records = capture.records();
        const std::string want(c.log);
        // The first ": " is the one after the target, as neither the level nor the target contains
        // one. Later colons, as in "Missing permission: ", stay in the message.
        const std::string msg = want.substr(want.find(": ") + 2);
        // The English texts are written with quotes around them and the Chinese ones without.
        // Dropping the first and last character brings both to the bare message that the record
        // holds.
        const std::string bare = msg.front() == '"' ? msg.substr(1, msg.size() - 2) : msg;
        EXPECT_EQ(records[0].message, bare);
        EXPECT_EQ(records[0].target, "orvane_server");
        // The level is the text before the first space, such as WARN.
        EXPECT_EQ(common::log::level_name(records[0].level), want.substr(0, want.find(' ')));
    }
    common::log::Capture quiet;
    Fake fake;
    EXPECT_TRUE(run(fake, "help\n", true, quiet).empty());  // executed: nothing logged
}

// A line of any length is logged cut: the command's label, or an error that
// repeats an argument, takes at most a few hundred bytes of the log line.
TEST(Console, LongArgumentsAreCutInTheLog) {
    const std::string arg(10000, 'k');
    // The limit is 256 bytes, applied to the error or the label and not to the sentence around it.
    // "Unknown arena '" takes 15 bytes, which leaves 241 for the argument; of 15 + 10000 + 1
    // bytes, 9760 are left over. A label of 10000 bytes keeps 256 and loses 9744.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dz forcestart " + arg, "Command execution error: Unknown arena '" +
                                     std::string(241, 'k') + "… (9760 more bytes)"},
        {arg + " now", "Unknown command '" + std::string(256, 'k') +
                           "… (9744 more bytes)'. Type 'help' for available commands."},
        {"dz forcestart " + std::string(234, 'k') + "要塞",
         "Command execution error: Unknown arena '" + std::string(234, 'k') + "要塞'"},
        // The cut falls inside a character: the whole character goes.
        {"dz forcestart " + std::string(240, 'k') + "要塞",
         "Command execution error: Unknown arena '" + std::string(240, 'k') + "… (7 more bytes)"},
    };
    // The last two cases sit at the limit, with three bytes to each Chinese character. 15 + 234 +
    // 6 + 1 is exactly 256, so nothing is cut. 15 + 240 + 6 + 1 is 262, and byte 256 falls inside
    // the first character, so the cut moves back to 255 and 7 bytes are reported.
    for (const auto& [line, logged] : cases) {
        common::log::Capture capture;
        Fake fake;
        run(fake, line + "\n", true, capture);
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, logged);
    }
}

TEST(Console, InvalidUtf8LineIsSkippedWithWarningAndConsoleGoesOn) {
    common::log::Capture capture;
    Fake fake;
    // The bytes FF and FE occur nowhere in valid UTF-8. The line is dropped whole, not repaired
    // and dispatched, and the next line runs as usual.
    run(fake, "bad \xFF\xFE line\nhelp\n", true, capture);
    EXPECT_EQ(fake.seen, std::vector<std::string>{"help"});
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, common::log::Level::warn);
}

TEST(Console, LineAfterShutdownEndsTheConsoleUnrun) {
    common::log::Capture capture;
    Fake fake;
    fake.stop_after = 0;  // "stop" begins the shutdown
    // Dispatching "stop" sets the flag. The next line is read, but the flag is looked at before
    // dispatch, so neither "help" runs.
    run(fake, "stop\nhelp\nhelp\n", true, capture);
    EXPECT_EQ(fake.seen, std::vector<std::string>{"stop"});
    Fake closed;
    // End of input at the very start must make the loop return rather than wait.
    run(closed, "", true, capture);  // input closed at start
    EXPECT_TRUE(closed.seen.empty());
}

TEST(Console, RealRegistryStripsSlashAndReportsUnknownLabels) {
    auto registry =
        std::make_shared<plugin::CommandRegistry>(plugin::CommandRegistry::with_services(nullptr));
    // Collects its arguments in a vector it does not own, so got has to live as long as commands
    // can be dispatched.
    struct Echo final : plugin::CommandHandler {
        std::vector<std::string>* args;
        explicit Echo(std::vector<std::string>* a) : args(a) {}
        plugin::CommandDescription describe() const override {
            return {"echo", {}, "echo", "echo <text>", std::nullopt};
        }
        common::Result<void> execute(const plugin::CommandContext& ctx) override {
            for (const auto& a : ctx.args) args->push_back(a);
            return {};
        }
    };
    std::vector<std::string> got;
    registry->register_command("orvane", std::make_shared<Echo>(&got));
    ConsoleHooks hooks;
    hooks.is_shutting_down = [] { return false; };
    hooks.dispatch = [&](std::string_view line) {
        return registry->dispatch_with_services(plugin::CommandSender::console(), line, nullptr,
                                                nullptr, nullptr, nullptr);
    };
    common::log::Capture capture;
    // The first two lines reach Echo with a, b and then c, since the slash and the outer spaces
    // are taken off. "/" leaves an empty label and "missing x" an unregistered one, which gives
    // the two warnings.
    std::istringstream in("echo a b\n  /echo c  \n/\nmissing x\n");
    console_loop(in, hooks, true);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
    auto records = capture.records();
    // Both echo lines succeeded and so logged nothing.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Unknown command ''. Type 'help' for available commands.");
    EXPECT_EQ(records[1].message, "Unknown command 'missing'. Type 'help' for available commands.");
}

}  // namespace
}  // namespace orvane::server
