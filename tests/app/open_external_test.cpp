/*
 * Checks how a web address is handed to the desktop's browser, using real processes. The fixture
 * shadows xdg-open with a shell script placed first on PATH; since the browser outlives the call,
 * the script leaves its findings in files that the tests wait for. Covered are the https-only
 * rule, the address arriving as one unchanged argument, detachment from this process, and start
 * failures reported as system errors.
 */
#include "app/open_external.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace norvalesk::app {
namespace {

namespace fs = std::filesystem;

// Puts a scripted xdg-open first on PATH that records its arguments, one per line.
class SystemBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep the folders of parallel runs apart.
        m_folder = fs::temp_directory_path() / ("norvalesk-open-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
        m_log = m_folder / "arguments";
        // printf repeats its format for each argument, so an address split in two would show as
        // two lines.
        write_browser("printf '%s\\n' \"$@\" > '" + m_log.string() + "'\nexit 3\n");
        m_old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The old PATH stays behind the folder because a script may still need ordinary commands
        // such as mv and sleep.
        setenv("PATH", (m_folder.string() + ":" + m_old_path).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_old_path.c_str(), 1);
        fs::remove_all(m_folder);
    }
    void write_browser(const std::string& body) {
        auto script = m_folder / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n" << body;
        fs::permissions(script, fs::perms::owner_all);
    }
    // Waits up to about two seconds for the file, then 20 ms more, because the shell creates the
    // file before printf fills it.
    std::string recorded_arguments() {
        for (int i = 0; i < 400 && !fs::exists(m_log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::stringstream text;
        text << std::ifstream(m_log).rdbuf();
        return text.str();
    }

    fs::path m_folder;
    fs::path m_log;
    std::string m_old_path;
};

TEST_F(SystemBrowser, RefusesAnythingButHttps) {
    for (std::string url : {"http://x", "HTTPS://example.org", " https://example.org", "https:/", "", "file:///etc/passwd",
                            "javascript:alert(1)"}) {
        auto opened = open_external(url);
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error(), "only https URLs can be opened");
    }
    // The script creates this file when it runs, so after refusals alone there should be none.
    EXPECT_FALSE(fs::exists(m_log));
}

TEST_F(SystemBrowser, HandsTheAddressOverUnchangedAsOneArgument) {
    // Shell metacharacters stay inert: no shell is involved. The browser's failing exit status does not matter.
    std::string url = "https://example.org/a b?q=1&r=$(touch pwned);x";
    ASSERT_TRUE(open_external(url));
    EXPECT_EQ(recorded_arguments(), url + "\n");
    // A shell would have run `$(touch pwned)` and left this file in the working directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(SystemBrowser, TheBareSchemePasses) {
    // The rule asks for the prefix alone, so an address without a host is still handed over.
    ASSERT_TRUE(open_external("https://"));
    EXPECT_EQ(recorded_arguments(), "https://\n");
}

TEST_F(SystemBrowser, TheBrowserIsNoChildOfOursAndNoThreadWaitsForIt) {
    // The browser says who its parent is, then runs while the test holds it (the folder goes at the end).
    const fs::path parent = m_folder / "parent";
    const fs::path hold = m_folder / "hold";
    std::ofstream(hold) << "";
    // The number is written to a `.part` file and then renamed, so the wait below cannot find the
    // file before it is complete.
    write_browser("echo $PPID > '" + parent.string() + ".part' && mv '" + parent.string() + ".part' '" +
                  parent.string() + "'\nwhile [ -e '" + hold.string() + "' ]; do sleep 0.01; done\n");
    // Each entry in /proc/self/task is one thread of this process.
    auto threads = [] {
        auto tasks = fs::directory_iterator("/proc/self/task");
        return std::distance(tasks, fs::directory_iterator());
    };
    const auto threads_before = threads();

    ASSERT_TRUE(open_external("https://example.org"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(parent) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(parent)) << "the browser did not start";
    pid_t browser_parent = 0;
    std::ifstream(parent) >> browser_parent;

    EXPECT_NE(browser_parent, ::getpid());
    // The script is still held in its loop, so a thread waiting for it would be counted here.
    EXPECT_EQ(threads(), threads_before);
    // The call left no child of ours behind, running or a zombie.
    errno = 0;
    // -1 with ECHILD means no child at all; a running child would give 0 and a zombie its process
    // id.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    fs::remove(hold);
}

TEST_F(SystemBrowser, AMissingCommandIsTheSystemError) {
    // PATH now holds only the test folder, so an xdg-open installed on the machine cannot take the
    // place of the removed script.
    setenv("PATH", m_folder.string().c_str(), 1);
    fs::remove(m_folder / "xdg-open");
    auto opened = open_in_system_browser("https://example.org");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "No such file or directory");
}

TEST_F(SystemBrowser, ACommandThatCannotStartIsTheSystemError) {
    struct Case {
        const char* name;
        const char* content;
        fs::perms permissions;
        const char* error;
    };
    const Case cases[] = {
        {"not executable", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write, "Permission denied"},
        // Found and executable: only the exec in the started child fails, and says why.
        {"not a program", "\x7f" "ELF no more", fs::perms::owner_all, "Exec format error"},
    };
    setenv("PATH", m_folder.string().c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = m_folder / "xdg-open";
        std::ofstream(script) << c.content;
        // The mode has to be replaced, not just left alone: SetUp already made this file
        // executable, and rewriting its content keeps the old mode.
        fs::permissions(script, c.permissions);
        auto opened = open_in_system_browser("https://example.org");
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), c.error);
    }
}

} // namespace
} // namespace norvalesk::app
