/*
 * Exercises launching installed desktop applications: first the bounded wait around a launch, with
 * lambdas in place of the launch, then real launches on an X display. The fixture points
 * XDG_DATA_DIRS at prepared desktop files before anything is opened, and a launch is judged from
 * outside, by counting the windows that X11Desktop lists under the fixture's bundle id. Both
 * launch tests count from zero, so TearDown ends the processes behind those windows through the
 * same listing.
 */
#include "gate/computer/linux/app_opener.hpp"
#include "gate/computer/linux/linux_backend.hpp"
#include "gate/computer/linux/x11_desktop.hpp"

#include "desktop_test_support.hpp"

#include <gtest/gtest.h>

#include <future>

namespace norvalesk::gate::computer::x11 {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

TEST(AwaitLaunchTest, TheAnswerOrTheBoundDecides) {
    // A default LaunchAnswer carries no refusal text and counts as success; a text in it becomes
    // the message of open_failed.
    auto ok = await_launch([] { return LaunchAnswer{}; }, 2s, "tempo");
    EXPECT_TRUE(ok.has_value());

    auto refused = await_launch([] { return LaunchAnswer{"recusado"}; }, 2s, "tempo");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (BridgeFailure{"open_failed", "recusado"}));

    // A launch that throws fails like one that never answers: setup_timeout with the caller's
    // text, while the exception's own "x" is not passed on.
    auto thrown = await_launch([]() -> LaunchAnswer { throw std::runtime_error("x"); }, 2s, "sem resposta");
    ASSERT_FALSE(thrown.has_value());
    EXPECT_EQ(thrown.error(), (BridgeFailure{"setup_timeout", "sem resposta"}));

    // A launch that answers after the bound: the wait ends without it, and the late answer is dropped.
    auto release = std::make_shared<std::promise<void>>();
    // The lambda keeps its own copy of the shared future, so a launch still waiting after
    // await_launch returned does not depend on this scope.
    auto released = release->get_future().share();
    auto late = await_launch(
        [released] {
            released.wait();
            return LaunchAnswer{"tarde"};
        },
        100ms, "tempo esgotado");
    // The release comes after await_launch has returned, so an implementation that waited for its
    // launch to end would hang above instead of failing at 100 ms.
    release->set_value();
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error(), (BridgeFailure{"setup_timeout", "tempo esgotado"}));
}

// Desktop files: the fixture's (built beside it) and a broken one whose working folder is missing,
// which the launch itself refuses.
class AppOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path fixture_share = fs::path(NORVALESK_GTK_FIXTURE).parent_path() / "share";
        const fs::path own_share = testing::run_folder() / "apps-share";
        fs::create_directories(own_share / "applications");
        // The temporary stream closes at the end of this statement, so the desktop file is
        // complete before a launch can read it.
        std::ofstream(own_share / "applications" / "norvalesk-broken.desktop")
            << "[Desktop Entry]\nType=Application\nName=Broken\nExec=" << NORVALESK_GTK_FIXTURE
            << "\nPath=" << (testing::run_folder() / "no-such-folder").string() << "\n";
        const std::string dirs = fixture_share.string() + ":" + own_share.string() + ":/usr/share";
        ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
        m_state_file = testing::run_folder() / ("opened-" + std::to_string(getpid()) + ".json");
        ::setenv("FIXTURE_STATE_FILE", m_state_file.c_str(), 1);
        auto desktop = X11Desktop::open();
        ASSERT_TRUE(desktop.has_value()) << desktop.error();
        m_desktop = std::move(*desktop);
    }

    // GoogleTest calls this even after SetUp stopped at a failed assertion, when m_desktop is
    // still null.
    void TearDown() override {
        // The opened fixtures are not our children: find them by their windows.
        if (!m_desktop) return;
        if (auto windows = m_desktop->list_windows())
            for (const auto& window : *windows)
                if (window.bundle_id == std::optional<std::string>("norvalesk-gtk-fixture") && window.pid)
                    kill(*window.pid, SIGTERM);
    }

    // A failed listing counts as no windows, which lets a polling caller simply ask again.
    std::size_t fixture_windows() {
        auto windows = m_desktop->list_windows();
        if (!windows) return 0;
        return static_cast<std::size_t>(std::count_if(windows->begin(), windows->end(), [](const WindowInfo& w) {
            return w.bundle_id == std::optional<std::string>("norvalesk-gtk-fixture");
        }));
    }

    std::filesystem::path m_state_file;
    std::unique_ptr<X11Desktop> m_desktop;
};

TEST_F(AppOpenerTest, OpensByDesktopIdWithOrWithoutTheSuffix) {
    auto backend = LinuxBackend::open(std::make_shared<testing::FakeDesktopAccessibility>());
    ASSERT_TRUE(backend.has_value()) << backend.error();
    // The first window stays open during the second launch, so the counts must be 1 and then 2:
    // the second id has to add a window of its own.
    std::size_t expected = 0;
    for (const char* id : {"norvalesk-gtk-fixture", "norvalesk-gtk-fixture.desktop"}) {
        auto opened = (*backend)->open_application(id);
        ASSERT_TRUE(opened.has_value()) << id << ": " << opened.error().message;
        ++expected;
        EXPECT_TRUE(eventually([&] { return fixture_windows() == expected; }, 15s)) << id;
    }
    EXPECT_TRUE(std::filesystem::exists(m_state_file));
}

TEST_F(AppOpenerTest, UnknownAndBrokenApplicationsFail) {
    AppOpener opener;
    struct Case {
        std::string id;
        std::string code;
        std::string message_start;
    };
    // For unknown_application message_start is the whole message, and an empty id is quoted in it
    // like a name. For open_failed it is only the prefix.
    const Case cases[] = {
        {"com.example.Absent", "unknown_application",
         "Nenhum app instalado com o bundle_id 'com.example.Absent' foi encontrado nesta máquina."},
        {"", "unknown_application", "Nenhum app instalado com o bundle_id '' foi encontrado nesta máquina."},
        {"norvalesk-broken", "open_failed", "o Linux recusou abrir o aplicativo: "},
    };
    for (const auto& c : cases) {
        auto opened = opener.open(c.id);
        ASSERT_FALSE(opened.has_value()) << c.id;
        EXPECT_EQ(opened.error().code, c.code) << c.id;
        if (c.code == "open_failed") {
            // The system's own reason follows the sentence.
            EXPECT_TRUE(opened.error().message.starts_with(c.message_start)) << opened.error().message;
            EXPECT_GT(opened.error().message.size(), c.message_start.size()) << opened.error().message;
        } else {
            EXPECT_EQ(opened.error().message, c.message_start);
        }
    }
    // The broken entry's Exec names the fixture program, so a launch that ignored the missing
    // folder would add a window to this count.
    EXPECT_EQ(fixture_windows(), 0u);
}

} // namespace
} // namespace norvalesk::gate::computer::x11
