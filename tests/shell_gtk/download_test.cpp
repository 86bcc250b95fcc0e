/*
 * Clicks download links inside the shell's page and inside a framed document, then looks at which
 * files turn up on disk. The fixture first points the XDG download folder into a private HOME, so
 * it has to run before the application looks that folder up. The tests poll file contents while
 * the main loop turns, because a click returns before its file is written.
 */
#include "harness.hpp"
#include "loopback_http.hpp"

#include "shell/gtk/download_saver.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace norvalesk::testing {
namespace {

namespace fs = std::filesystem;

// The download folder named by the user's XDG settings, in the private desktop's own HOME: never
// the real one's.
class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before anything is written, and gtest then leaves out the test body as
        // well.
        const char* run = std::getenv("NORVALESK_TEST_RUN");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (!run || !config) GTEST_SKIP() << "needs the private desktop of scripts/test-env";
        m_folder = fs::path(std::getenv("HOME")) / "Baixados";
        fs::create_directories(config);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the cache is reset. $HOME stays literal in the file; GLib expands it.
        std::ofstream(fs::path(config) / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Baixados\"\n";
        // GLib keeps the special folders after their first lookup, so an earlier answer would
        // otherwise outlive the new file.
        g_reload_user_special_dirs_cache();
    }

    // The files in the download folder, by name.
    std::set<std::string> names() const {
        std::set<std::string> found;
        std::error_code ignored;
        // With the error code, a folder that does not exist yet gives an empty set instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(m_folder, ignored)) found.insert(entry.path().filename());
        return found;
    }
    // A missing file reads as empty and a half-written one as shorter, so comparing with the full
    // text is also the test for completion.
    std::string read(const std::string& name) const {
        std::ifstream in(m_folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path m_folder;
};

// What the workspace's saveBlob does: a link to a blob of the page, with a download name, clicked.
std::string save_blob(const std::string& text, const std::string& name) {
    return "const link = document.createElement('a');"
           "link.href = URL.createObjectURL(new Blob([" + Json(text).dump() + "], { type: 'text/plain' }));"
           "link.download = " + Json(name).dump() + ";"
           "document.body.appendChild(link); link.click(); link.remove(); return true;";
}

TEST_F(Downloads, ThePagesBlobIsSavedUnderAPlainNameAndNeverOverAnotherFile) {
    Scenario scenario;
    scenario.first_page = "index.html";
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        ASSERT_EQ(shell::gtk::download_folder(), m_folder);
        // SetUp only names the folder; that it is absent here means the first save has to create
        // it.
        ASSERT_FALSE(fs::exists(m_folder));
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/index.html"));

        // Both the directory part and the leading dot must go: ../.transcricao.txt is expected as
        // transcricao.txt, inside the folder.
        ASSERT_TRUE(evaluate(*main, save_blob("primeira\n", "../.transcricao.txt")));
        ASSERT_TRUE(pump_until([&] { return read("transcricao.txt") == "primeira\n"; }))
            << "the first download never completed";
        // The same name again: the number is expected before the extension, as in transcricao
        // (1).txt, and the first file must keep its text.
        ASSERT_TRUE(evaluate(*main, save_blob("segunda\n", "transcricao.txt")));
        ASSERT_TRUE(pump_until([&] { return read("transcricao (1).txt") == "segunda\n"; }))
            << "the second download never completed";
        EXPECT_EQ(read("transcricao.txt"), "primeira\n");
        EXPECT_EQ(names(), (std::set<std::string>{"transcricao.txt", "transcricao (1).txt"}));
        EXPECT_FALSE(fs::exists(m_folder.parent_path() / "transcricao.txt"));
        // The page stays where it was.
        EXPECT_EQ(main->url(), "norvalesk://localhost/index.html");
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
    ASSERT_FALSE(scenario.timed_out);
}

TEST_F(Downloads, AFramesDownloadsAndBlobsOfOtherOriginsAreNotSaved) {
    // A framed document asks for both: a blob of its own origin, and a same-origin file by name.
    const char* frame_page = R"(<!doctype html><body><script>
      const save = (href, name) => {
        const link = document.createElement('a');
        link.href = href;
        link.download = name;
        document.body.appendChild(link);
        link.click();
      };
      save(URL.createObjectURL(new Blob(['de outra origem'])), 'blob-do-quadro.txt');
      save('/file.txt', 'arquivo-do-quadro.txt');
    </script></body>)";
    LoopbackHttp storage({{"/frame.html", {"text/html", frame_page}}, {"/file.txt", {"text/plain", "do quadro"}}});
    Scenario scenario;
    scenario.first_page = "index.html";
    scenario.body = [&](shell::gtk::GtkApplication& app) {
        auto main = app.gtk_window("main");
        ASSERT_TRUE(wait_for_page(*main, "/index.html"));
        ASSERT_TRUE(evaluate(*main, "const frame = document.createElement('iframe');"
                                    "frame.src = " + Json(storage.origin() + "/frame.html").dump() + ";"
                                    "document.body.prepend(frame); return true;"));
        // The server sees this request before the frame's script has run, so it does not yet show
        // that the saves were tried.
        ASSERT_TRUE(pump_until([&] { return storage.was_requested("/frame.html"); })) << "the frame never loaded";
        // Give the frame's attempts time to land before the page's own download shows the way is open.
        pump_for(1500ms);
        ASSERT_TRUE(evaluate(*main, save_blob("da página", "pagina.txt")));
        ASSERT_TRUE(pump_until([&] { return read("pagina.txt") == "da página"; }))
            << "the page's own download never completed";
        pump_for(500ms);
        // Comparing the whole set also catches a frame's file saved under some altered name.
        EXPECT_EQ(names(), (std::set<std::string>{"pagina.txt"}));
        EXPECT_EQ(main->url(), "norvalesk://localhost/index.html");
    };
    auto status = scenario.run();
    ASSERT_TRUE(status) << status.error();
    ASSERT_FALSE(scenario.timed_out);
}

} // namespace
} // namespace norvalesk::testing
