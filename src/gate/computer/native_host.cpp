#include "gate/computer/native_host.hpp"

#include "gate/computer/browser_bridge_files.hpp"
#include "gate/computer/frame_codec.hpp"
#include "support/text.hpp"
#include "support/thread_name.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace norvalesk::gate::computer::browser_bridge::host {

namespace {

constexpr std::string_view prefix = "Norvalesk browser host: ";

int fail(int status, std::string_view text) {
    std::string line = concat(prefix, text, "\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return status;
}

// Standard input to the socket; whichever way fails first ends the host. When the browser closes
// standard input, every complete frame still in the pipe goes on to a bridge that reads, and the
// end of input then ends the host; a bridge that takes nothing for the stall limit ends it sooner.
[[noreturn]] void relay_browser_to_bridge(int socket_fd) {
    support::set_thread_name("host-relay");
    for (;;) {
        auto frame = read_frame(STDIN_FILENO);
        if (!frame || !write_frame(socket_fd, *frame, {}, InputWatch{.fd = STDIN_FILENO})) std::_Exit(0);
    }
}

} // namespace

int native_host_main() {
    // A reader that has gone must be a write error, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);

    auto dir = bridge_dir();
    if (!dir) return fail(2, dir.error());

    auto socket_path = *dir / socket_file_name;
    struct stat info{};
    if (::stat(socket_path.c_str(), &info) != 0)
        return fail(3, concat("a ponte do app não está ativa (", socket_path.string(),
                              " não existe). Abra o Norvalesk e inicie a ponte — as ferramentas do desktop não "
                              "dependem disto."));

    auto token = read_token(*dir);
    if (!token) return fail(4, concat("sem token em ", dir->string(), " — registre a ponte no app."));

    auto socket = connect_unix(socket_path);
    if (!socket) return fail(5, concat("não foi possível conectar à ponte: ", socket.error()));
    // The token goes only to a bridge run by this same user.
    auto owner = peer_uid(socket->get());
    if (!owner) return fail(5, concat("não foi possível conectar à ponte: ", owner.error()));
    if (*owner != ::geteuid())
        return fail(5, concat("não foi possível conectar à ponte: o socket pertence a outro usuário (uid ",
                              std::to_string(*owner), ")"));

    auto reader = duplicate(socket->get());
    if (!reader) return fail(6, concat("clone do socket falhou: ", reader.error()));

    if (!write_frame(socket->get(), Json{{"token", *token}})) return fail(7, "a ponte recusou o handshake.");

    auto writer = duplicate(socket->get());
    if (!writer) return fail(1, concat("dup: ", writer.error()));
    try {
        std::thread(relay_browser_to_bridge, writer->release()).detach();
    } catch (const std::system_error& error) {
        return fail(1, concat("thread: ", error.what()));
    }

    // The bridge to standard output, on this thread only, so frames never interleave there.
    for (;;) {
        auto frame = read_frame(reader->get());
        if (!frame || !write_frame(STDOUT_FILENO, *frame)) break;
    }
    return 0;
}

} // namespace norvalesk::gate::computer::browser_bridge::host
