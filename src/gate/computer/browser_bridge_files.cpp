/*
 * Finds the bridge's private folder and keeps the token that a connecting peer must present. The
 * folder has to be resolved and made private before the token is asked for, since ensure_token
 * expects it to exist. Both reading and creating the token refuse symbolic links, and a usable
 * token is kept, so it stays the same across starts.
 */
#include "gate/computer/browser_bridge_files.hpp"

#include "support/utf8.hpp"

#include "gate/computer/browser_bridge_fd.hpp"
#include "shell/paths.hpp"
#include "support/text.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvalesk::gate::computer::browser_bridge {

namespace {

constexpr std::string_view app_identifier = "com.norvalesk.desktop";
// A token is 32 characters; a file far larger than that is not one.
constexpr std::size_t max_token_file_bytes = 1 << 20;

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}


} // namespace

Result<std::filesystem::path> bridge_dir() {
    if (const char* value = std::getenv(std::string(bridge_dir_variable).c_str())) {
        std::string_view text(value);
        // Blanks are trimmed for the test alone, and a value that is not UTF-8 is ignored like a
        // blank one.
        if (support::is_utf8(text) && !trim(text).empty()) return std::filesystem::path(text);
    }
    auto data_dir = shell::app_data_dir_for(app_identifier);
    if (!data_dir) return failure(std::string(no_home_text));
    return *data_dir / "browser-bridge";
}

std::optional<std::string> read_token(const std::filesystem::path& dir) {
    auto path = dir / token_file_name;
    // O_NONBLOCK so that a FIFO planted in place of the file cannot hang the reader.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    struct stat info{};
    // The open descriptor is examined, not the path, so the file checked is the file read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Checked after each block of up to 4096 bytes, so an endless file costs little more than
        // the limit of 1,048,576 bytes.
        if (text.size() > max_token_file_bytes) return std::nullopt;
    }
    if (!support::is_utf8(text)) return std::nullopt;
    auto token = trim(text);
    if (token.empty()) return std::nullopt;
    return std::string(token);
}

Status ensure_private_dir(const std::filesystem::path& dir) {
    std::error_code error;
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), error);
        if (error) return failure(errno_text(error.value()));
    }
    // Creating with 0700 straight away means a new folder is not open to others even briefly;
    // EEXIST then leads to the checks on an existing one.
    if (::mkdir(dir.c_str(), 0700) == 0) return {};
    if (errno != EEXIST) return failure(errno_text(errno));
    struct stat info{};
    if (::lstat(dir.c_str(), &info) != 0) return failure(errno_text(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return failure(concat("o diretório da ponte ", dir.string(), " não é uma pasta própria deste usuário."));
    // 077 picks the group and other bits: 0755 & 077 is 055, so the folder is narrowed, while 0700
    // gives 0 and is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return failure(errno_text(errno));
    return {};
}

std::string random_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Bytes are taken as unsigned, since a negative char would index outside the digits. 0x3c
    // gives '3' from the high half and 'c' from the low.
    for (unsigned char byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    return out;
}

Result<std::string> ensure_token(const std::filesystem::path& dir) {
    if (auto token = read_token(dir)) return *token;
    auto path = dir / token_file_name;

    struct stat info{};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            return failure(concat("o token da ponte ", path.string(), " é um link simbólico — recusado."));
        // A blank or unreadable leftover of ours is replaced; anything else stays untouched.
        if (!S_ISREG(info.st_mode) || ::unlink(path.c_str()) != 0) return failure(errno_text(EEXIST));
    }

    UniqueFd source(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return failure(concat("sem urandom: ", errno_text(errno)));
    char bytes[16];
    std::size_t done = 0;
    // A read may return fewer bytes than asked, so the loop goes on until all 16 are there; they
    // become 32 characters.
    while (done < sizeof bytes) {
        ssize_t got = ::read(source.get(), bytes + done, sizeof bytes - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return failure(concat("urandom ilegível: ", errno_text(got < 0 ? errno : EIO)));
        done += static_cast<std::size_t>(got);
    }
    std::string token = random_hex({bytes, sizeof bytes});

    // O_EXCL makes this fail if another process has created the file since the check, rather than
    // overwrite its token.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return failure(errno_text(errno));
    if (auto written = support::write_all(fd.get(), token); !written) return failure(errno_text(written.error()));
    if (::fchmod(fd.get(), 0600) != 0) return failure(errno_text(errno));
    return token;
}

} // namespace norvalesk::gate::computer::browser_bridge
