/*
 * Checks how a suggested download name becomes a file on disk. Table-driven cases pin the cleaning
 * of a name and the placing of its number, both as plain string work. The fixture tests then claim
 * real files inside a fresh temporary directory, where the same cleaning and numbering show up in
 * the returned path. Claims build on each other within a test, since each one leaves a file that
 * the next must step around.
 */
#include "shell/download_name.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace norvalesk::shell {
namespace {

namespace fs = std::filesystem;

TEST(DownloadName, KeepsOnlyAPlainBaseName) {
    const std::string long_stem(300, 'a');
    const std::string long_accented = std::string(250, 'x') + "ção.pdf"; // a cut must not split "ç" or "ã"
    struct Case {
        std::string suggested;
        std::string plain;
    };
    // Literals such as "\x1f" "c" are split because a hex escape takes every hex digit that
    // follows it, so "\x1fc" would be one escape.
    const Case cases[] = {
        {"transcricao-reuniao-2026-03-12.txt", "transcricao-reuniao-2026-03-12.txt"},
        {"Petição inicial.pdf", "Petição inicial.pdf"},
        {"ata 日本語 ü.md", "ata 日本語 ü.md"},
        // Separators: only the last component is kept, whichever separator it uses.
        {"../../etc/passwd", "passwd"},
        {"/etc/cron.d/job", "job"},
        {"..\\..\\Windows\\win.ini", "win.ini"},
        {"pasta/sub/", "sub"},
        {"a/..", "arquivo"},
        {"..", "arquivo"},
        {"/", "arquivo"},
        // Leading dots (hidden files, "..") and blanks go; dots inside stay.
        {".bashrc", "bashrc"},
        {"...config.tar.gz", "config.tar.gz"},
        {" . .profile", "profile"},
        {"nome.  ", "nome."},
        // Control characters, direction overrides and ill-formed bytes go.
        {"ata\n2026\r.md", "ata2026.md"},
        {"a\tb\x1f" "c\x7f" ".txt", "abc.txt"},
        {"nota\xc2\x85.txt", "nota.txt"},
        {"fatura\xe2\x80\xae" "fdp.exe", "faturafdp.exe"},
        {"x\xe2\x81\xa6y.txt", "xy.txt"},
        {"bad\xff\xfe.txt", "bad.txt"},
        {"over\xc0\xaflong.txt", "overlong.txt"},
        {std::string("nul\0/x.txt", 10), "x.txt"},
        // A control hiding a leading dot does not keep it.
        {"\x01.hidden", "hidden"},
        // Nothing left: the fallback.
        {"", "arquivo"},
        {"\x01\x02", "arquivo"},
        {"   ", "arquivo"},
        {"\xe2\x80\xae", "arquivo"},
        // Too long: cut to fit a numbered suffix, the extension kept.
        {long_stem + ".pdf", std::string(243, 'a') + ".pdf"},
        {long_stem, std::string(247, 'a')},
        {long_accented, std::string(243, 'x') + ".pdf"},
    };
    for (const auto& c : cases) {
        auto plain = plain_download_name(c.suggested);
        EXPECT_EQ(plain, c.plain) << "suggested '" << c.suggested << "'";
        // The size is in bytes, not characters. With 247 used, a 255-byte file name still has 8
        // left, enough for " (99999)".
        EXPECT_LE(plain.size(), 247u) << c.suggested;
    }
}

TEST(DownloadName, NumbersGoBeforeTheExtension) {
    EXPECT_EQ(numbered_download_name("ata.md", 0), "ata.md");
    EXPECT_EQ(numbered_download_name("ata.md", 1), "ata (1).md");
    // Only the last dot starts the extension, so the number lands after "autos.tar".
    EXPECT_EQ(numbered_download_name("autos.tar.gz", 12), "autos.tar (12).gz");
    EXPECT_EQ(numbered_download_name("LEIAME", 3), "LEIAME (3)");
}

class DownloadFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/norvalesk-download-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The temporary stream closes at the end of the statement, so the text is flushed before a
    // later read.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    fs::path m_root;
};

TEST_F(DownloadFolder, MakesTheFolderAndNeverReplacesAFile) {
    const auto folder = m_root / "Downloads" / "nested";
    auto first = claim_download_file(folder, "../ata.md");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, folder / "ata.md");
    EXPECT_TRUE(fs::is_regular_file(*first));
    // Marks the content, so that a later claim which truncated or replaced the file would show.
    write(*first, "primeira");

    // A file, a folder and a dangling link already hold the next names: none is touched or followed.
    fs::create_directory(folder / "ata (1).md");
    // fs::exists follows links and reports a dangling one as absent, so a claim relying on it
    // would take this name as free and create target.md through the link.
    fs::create_symlink(m_root / "target.md", folder / "ata (2).md");
    auto next = claim_download_file(folder, "ata.md");
    ASSERT_TRUE(next) << next.error();
    // Numbers 0, 1 and 2 are taken by the file, the folder and the link, so 3 is the first free
    // one.
    EXPECT_EQ(*next, folder / "ata (3).md");
    EXPECT_EQ(read(folder / "ata.md"), "primeira");
    EXPECT_FALSE(fs::exists(m_root / "target.md"));
    EXPECT_TRUE(fs::is_directory(folder / "ata (1).md"));

    auto fallback = claim_download_file(folder, "..");
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(*fallback, folder / "arquivo");
}

TEST_F(DownloadFolder, AFolderThatCannotBeMadeIsAnError) {
    // A regular file as parent makes directory creation fail even for root, which a
    // permission-based setup would not.
    write(m_root / "plain-file", "x");
    auto claimed = claim_download_file(m_root / "plain-file" / "Downloads", "ata.md");
    ASSERT_FALSE(claimed);
    EXPECT_NE(claimed.error().find("download folder"), std::string::npos) << claimed.error();
}

} // namespace
} // namespace norvalesk::shell
