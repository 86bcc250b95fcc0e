/*
 * Exercises the descriptor helpers and the Unix socket helpers against real kernel objects: a
 * pipe, a temporary file and a listening socket. Descriptors are held in UniqueFd, whose reset and
 * close the tests also use to provoke end of file and an invalid descriptor. Failures are checked
 * by their error value where the kind of failure matters.
 */
#include "support/fd.hpp"
#include "support/unix_socket.hpp"

#include "fakes/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace norvalesk::support {
namespace {

// More than a pipe holds, so the writer sees short writes and must go on where it stopped.
TEST(Fd, WriteAllDeliversEveryByteInOrder) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);
    std::string sent(1 << 20, '\0');
    // The pattern repeats every 251 bytes, which does not divide 4096, so a lost or doubled block
    // shifts what follows and shows up in the comparison.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
    std::string received;
    // The reader has to run alongside the write, since a full pipe blocks the writer until someone
    // empties it.
    std::thread drain([&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(reader.get(), buffer, sizeof buffer)) > 0;) received.append(buffer, got);
    });
    EXPECT_TRUE(write_all(writer.get(), sent).has_value());
    // Closing the write end makes read() return 0 and ends the drain loop; joining first would
    // wait forever.
    writer.reset();
    drain.join();
    EXPECT_EQ(received, sent);

    auto closed = write_all(writer.get(), "x");
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(closed.error(), EBADF);
}

TEST(Fd, WriteAllAtLeavesThePositionAlone) {
    testing::TempFolder folder;
    const auto path = folder.path() / "file";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(write_all(fd.get(), "abcdef").has_value());
    ASSERT_TRUE(write_all_at(fd.get(), "XY", 2, 1).has_value());
    // Lands at offset 6, after "abcdef", only if the positioned write at offset 1 did not move the
    // file position.
    ASSERT_TRUE(write_all(fd.get(), "!").has_value());
    char buffer[16] = {};
    ASSERT_EQ(::pread(fd.get(), buffer, sizeof buffer, 0), 7);
    EXPECT_STREQ(buffer, "aXYdef!");
    EXPECT_EQ(fd.close(), 0);
    EXPECT_FALSE(fd.valid());
}

TEST(UnixSocket, ConnectsToAListenerAndNamesThePeer) {
    testing::TempFolder folder;
    const auto path = folder.path() / "s.sock";
    auto listener = listen_unix(path);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    // The kernel completes the connection through the listen queue, so connecting before accepting
    // works on one thread.
    auto client = connect_unix(path);
    ASSERT_TRUE(client.has_value()) << client.error();
    UniqueFd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted.valid());
    EXPECT_EQ(peer_uid(accepted.get()), ::getuid());
    EXPECT_EQ(peer_uid(client->get()), ::getuid());

    EXPECT_FALSE(connect_unix(folder.path() / "missing.sock").has_value());
    const auto too_long = connect_unix(folder.path() / std::string(200, 'x'));
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), errno_text(ENAMETOOLONG));
    EXPECT_FALSE(peer_uid(-1).has_value());
}

} // namespace
} // namespace norvalesk::support
