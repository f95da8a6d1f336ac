// The launchee's side of startup notification: the id taken from the environment, the "remove"
// message with the id quoted and escaped, its pieces of 20 bytes, and the time an id names.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "winsys/x11/startup_notification.h"

namespace winsys::x11 {
namespace {

// A message's pieces put back together, up to the terminating NUL.
std::string joined(const std::vector<std::array<char, 20>>& pieces) {
    std::string text;
    for (const auto& piece : pieces) text.append(piece.data(), piece.size());
    const std::size_t nul = text.find('\0');
    EXPECT_NE(nul, std::string::npos) << "no terminating NUL";
    EXPECT_LE(text.size(), nul + 20) << "a piece after the one with the NUL";
    EXPECT_EQ(text.find_first_not_of('\0', nul), std::string::npos) << "padding that is not NUL";
    return text.substr(0, nul);
}

TEST(StartupNotification, TheIdIsTakenOutOfTheEnvironment) {
    setenv("DESKTOP_STARTUP_ID", "launcher-1_TIME42", 1);
    const StartupNotification taken = StartupNotification::from_environment();
    EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);
    EXPECT_TRUE(taken.wants_window());

    EXPECT_FALSE(StartupNotification::from_environment().wants_window()) << "without the variable, nothing";
    setenv("DESKTOP_STARTUP_ID", "", 1);
    EXPECT_FALSE(StartupNotification::from_environment().wants_window()) << "an empty id is none";
}

TEST(StartupNotification, TheRemoveMessageQuotesAndEscapesTheId) {
    struct Case {
        const char* id;
        const char* message;
    };
    const Case cases[] = {
        {"openbox/vexmor/1234-0-host_TIME5678", R"(remove: ID="openbox/vexmor/1234-0-host_TIME5678")"},
        {"with space", R"(remove: ID="with space")"},
        {R"(a"quote)", R"(remove: ID="a\"quote")"},
        {R"(a\backslash)", R"(remove: ID="a\\backslash")"},
    };
    for (const Case& c : cases) EXPECT_EQ(remove_message(c.id), c.message) << c.id;
}

TEST(StartupNotification, AMessageGoesOutIn20BytePiecesEndingWithItsNul) {
    for (const std::size_t length : {0u, 1u, 19u, 20u, 21u, 39u, 40u, 95u}) {
        const std::string message(length, 'x');
        const auto pieces = message_pieces(message);
        EXPECT_EQ(pieces.size(), length / 20 + 1) << length;
        EXPECT_EQ(joined(pieces), message) << length;
    }
}

TEST(StartupNotification, TheTimeInAnId) {
    EXPECT_EQ(time_in_startup_id("vexmor-12-host_TIME5678"), 5678u);
    EXPECT_EQ(time_in_startup_id("a_TIME1_TIME99"), 99u) << "the last mark counts";
    EXPECT_EQ(time_in_startup_id("no-time"), std::nullopt);
    EXPECT_EQ(time_in_startup_id("x_TIME"), std::nullopt);
    EXPECT_EQ(time_in_startup_id("x_TIME12ab"), std::nullopt);
    EXPECT_EQ(time_in_startup_id("x_TIME-3"), std::nullopt);
}

}  // namespace
}  // namespace winsys::x11
