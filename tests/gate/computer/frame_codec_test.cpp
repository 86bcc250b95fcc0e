/*
 * Exercises a codec that carries JSON over file descriptors as a four-byte length followed by the
 * text. Reading is tested from a file holding prepared bytes, which allows broken frames and shows
 * how far the reader went. Writing and timing are tested over socket pairs, with helper threads
 * acting as slow, silent or late peers. The timing tests cover two separate ways to give up: a
 * deadline for the whole operation, and a watch on another descriptor that starts to matter once
 * that one hangs up.
 */
#include "gate/computer/frame_codec.hpp"

#include "fakes/nested_json.hpp"
#include "fakes/temp_folder.hpp"
#include "gate/computer/browser_bridge_fd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace norvalesk::gate::computer::browser_bridge {
namespace {

using norvalesk::testing::nested_arrays;
using norvalesk::testing::nested_objects;

using namespace std::chrono_literals;

// Builds the length alone, so a test can promise a size that the payload does not have.
std::string header(std::uint32_t length) {
    auto bytes = encode_length(length);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The payload goes in raw, without being parsed or escaped, which lets a test frame invalid JSON.
// `frame("1")` is five bytes: four of length and one of text.
std::string frame(std::string_view payload) { return header(static_cast<std::uint32_t>(payload.size())) + std::string(payload); }

// A JSON string literal whose payload is exactly `size` bytes.
std::string text_of_size(std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; }

// Serves bytes from a real file: the end of input follows directly after them, so a truncated
// frame cannot block the reader, and the file position tells how much was consumed. The descriptor
// is declared last and so closes before the folder goes away.
class Source {
public:
    explicit Source(std::string_view bytes) {
        m_path = m_dir.path() / "input";
        // The temporary stream is flushed and closed at the end of this statement, before the file
        // is opened for reading.
        std::ofstream(m_path, std::ios::binary) << bytes;
        m_fd = UniqueFd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    [[nodiscard]] int fd() const { return m_fd.get(); }
    // Moving by zero from the current position reports it without changing it.
    [[nodiscard]] off_t offset() const { return ::lseek(m_fd.get(), 0, SEEK_CUR); }

private:
    testing::TempFolder m_dir;
    std::filesystem::path m_path;
    UniqueFd m_fd;
};

struct ReadCase {
    const char* name;
    std::string bytes;
    std::optional<Json> value; // expected value, or an error of `kind`
    FrameErrorKind kind = FrameErrorKind::InvalidData;
    const char* text = nullptr; // exact error text when it is ours
};

TEST(FrameCodec, ReadsAndRefusesFramesByTheirHeader) {
    // The limit counts the two quotes, so the text inside is 4,194,302 characters long; the
    // expected value below strips the quotes again.
    const std::string at_limit = text_of_size(max_read_frame_bytes);
    // Input that ends early is `Closed`, while a complete but unacceptable frame is `InvalidData`.
    // The short payload, for example, promises 10 bytes and delivers 4. The short header needs the
    // constructor with a size, since its zero byte would otherwise end the string. In the
    // ill-formed text, C3 announces a continuation byte that 28 is not. The three integers would
    // be rounded if they passed through a double.
    const std::vector<ReadCase> cases = {
        {"small object", frame(R"({"b":1,"a":[true,null]})"), Json{{"a", {true, nullptr}}, {"b", 1}}},
        {"exactly 4 MiB", frame(at_limit), Json(at_limit.substr(1, at_limit.size() - 2))},
        {"one byte over 4 MiB", header(max_read_frame_bytes + 1) + std::string(16, 'x'), std::nullopt,
         FrameErrorKind::InvalidData, "frame acima do teto de 4 MiB"},
        {"largest header", header(0xFFFFFFFFu), std::nullopt, FrameErrorKind::InvalidData, "frame acima do teto de 4 MiB"},
        {"empty input", "", std::nullopt, FrameErrorKind::Closed},
        {"short header", std::string("\x05\x00", 2), std::nullopt, FrameErrorKind::Closed},
        {"short payload", header(10) + "{\"a\"", std::nullopt, FrameErrorKind::Closed},
        {"length zero", header(0), std::nullopt, FrameErrorKind::InvalidData},
        {"garbage payload", frame("{nope"), std::nullopt, FrameErrorKind::InvalidData},
        {"ill-formed UTF-8", frame("\"\xC3\x28\""), std::nullopt, FrameErrorKind::InvalidData},
        {"nested as deep as allowed", frame(nested_arrays(max_json_depth)),
         Json::parse(nested_arrays(max_json_depth))},
        {"nested one level more", frame(nested_arrays(max_json_depth + 1)), std::nullopt,
         FrameErrorKind::InvalidData, "frame aninhado além de 512 níveis"},
        {"nested 200,000 levels", frame(nested_objects(200'000)), std::nullopt, FrameErrorKind::InvalidData,
         "frame aninhado além de 512 níveis"},
        {"big integers keep their value", frame("[9223372036854775807,18446744073709551615,-9223372036854775808]"),
         Json::array({INT64_MAX, UINT64_MAX, INT64_MIN})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source source(c.bytes);
        auto got = read_frame(source.fd());
        if (c.value) {
            ASSERT_TRUE(got.has_value()) << got.error().text;
            EXPECT_EQ(*got, *c.value);
        } else {
            ASSERT_FALSE(got.has_value()) << got->dump();
            EXPECT_EQ(got.error().kind, c.kind);
            if (c.text) {
                EXPECT_EQ(got.error().text, c.text);
            }
        }
    }
}

TEST(FrameCodec, RefusesAnOversizedLengthBeforeReadingThePayload) {
    Source source(header(max_read_frame_bytes + 1) + text_of_size(64));
    ASSERT_FALSE(read_frame(source.fd()).has_value());
    // Only the four length bytes were consumed, so the refusal came from the header alone.
    EXPECT_EQ(source.offset(), 4);
}

TEST(FrameCodec, ReadsFramesInOrder) {
    // The frames lie back to back in 5, 9 and 6 bytes. A reader that took even one byte beyond its
    // own frame would spoil the next length.
    Source source(frame("1") + frame("\"two\"") + frame("{}"));
    EXPECT_EQ(read_frame(source.fd()).value(), Json(1));
    EXPECT_EQ(read_frame(source.fd()).value(), Json("two"));
    EXPECT_EQ(read_frame(source.fd()).value(), Json::object());
    EXPECT_EQ(read_frame(source.fd()).error().kind, FrameErrorKind::Closed);
}

struct SocketPair {
    SocketPair() {
        int fds[2];
        // Not `ASSERT_EQ`, because fatal assertions return from the function and cannot be used in
        // a constructor.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        a = UniqueFd(fds[0]);
        b = UniqueFd(fds[1]);
    }
    UniqueFd a;
    UniqueFd b;
};

// A stream socket may deliver fewer bytes than asked, hence the loop. It blocks until `size` bytes
// have come, or returns a shorter string if the peer closes or the read fails.
std::string read_available(int fd, std::size_t size) {
    std::string out(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, out.data() + done, size - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return out;
}

TEST(FrameCodec, WritesCompactTextWithSortedKeys) {
    SocketPair pair;
    // Spaces and key order differ from the expected text at both levels, so sorting only the outer
    // object would not pass.
    auto parsed = Json::parse("{ \"b\" : 1 ,  \"a\" : { \"z\": [1, 2.5], \"y\": \"ç\" } }");
    ASSERT_TRUE(write_frame(pair.a.get(), parsed).has_value());
    const std::string payload = "{\"a\":{\"y\":\"ç\",\"z\":[1,2.5]},\"b\":1}";
    EXPECT_EQ(read_available(pair.b.get(), 4 + payload.size()), frame(payload));
}

TEST(FrameCodec, RefusesToWriteWhatCannotBeSerialised) {
    SocketPair pair;
    // FF never occurs in UTF-8. The value can be built, and it is turning it into text that fails.
    auto written = write_frame(pair.a.get(), Json("\xFF\xFE"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FrameErrorKind::InvalidData);
}

TEST(FrameCodec, WritingToAVanishedReaderIsAnErrorNotASignal) {
    SocketPair pair;
    // By default a write to a closed socket raises SIGPIPE, which would end the whole test process
    // instead of returning an error.
    pair.b.reset();
    auto written = write_frame(pair.a.get(), Json{{"a", 1}});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FrameErrorKind::Io);
}

TEST(FrameCodec, OneDeadlineCoversTheWholeRead) {
    SocketPair pair;
    // A peer that trickles a byte now and then never gets the deadline extended.
    std::thread trickle([fd = pair.b.get()] {
        // Eight bytes are promised and four sent, so the frame never completes. One byte every 60
        // ms puts the last at about 420 ms; a deadline of 200 ms renewed at each byte would end
        // after 600 ms, well over the 400 ms allowed below.
        std::string partial = header(8) + "[1,2";
        for (char byte : partial) {
            if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
            std::this_thread::sleep_for(60ms);
        }
    });
    auto started = Clock::now();
    auto got = read_frame(pair.a.get(), deadline_after(200ms));
    auto waited = Clock::now() - started;
    // Joined before any `ASSERT`, since returning with a joinable thread terminates the program.
    trickle.join();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, FrameErrorKind::TimedOut);
    EXPECT_LT(waited, 400ms);
}

TEST(FrameCodec, AWriteThatCannotFinishTimesOut) {
    SocketPair pair; // nobody reads pair.b
    // 8 MiB is meant to overfill the socket buffers, so the write has to wait. It is also twice
    // the reading limit, which the writer does not apply.
    auto written = write_frame(pair.a.get(), Json(std::string(8 << 20, 'x')), deadline_after(100ms));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FrameErrorKind::TimedOut);
}

TEST(FrameCodec, AWriteThatWaitsEndsWhenTheWatchedPipeHangsUp) {
    SocketPair pair; // nobody reads pair.b
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd reading(ends[0]), writing(ends[1]);
    std::thread hang_up([&] {
        std::this_thread::sleep_for(100ms);
        writing.reset();
    });
    // No deadline is given, so only the watch can end this write. The pipe hangs up after 100 ms,
    // and with nobody reading, the 100 ms stall limit then runs out.
    auto written = write_frame(pair.a.get(), Json(std::string(8 << 20, 'x')), {}, InputWatch{reading.get(), 100ms});
    hang_up.join();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, FrameErrorKind::Closed);
    EXPECT_EQ(written.error().text, "a outra entrada fechou durante a escrita");

    // While the pipe is open, only the written side decides: a reader gets the whole frame.
    int again[2];
    ASSERT_EQ(::pipe2(again, O_CLOEXEC), 0);
    UniqueFd open_reading(again[0]), open_writing(again[1]);
    SocketPair served;
    std::thread reader([&] {
        auto frame = read_frame(served.b.get(), deadline_after(10s));
        // 2 MiB stays under the reading limit. The check for a value comes first because a failed
        // read has nothing to dereference.
        EXPECT_TRUE(frame.has_value() && frame->get_ref<const std::string&>().size() == (2u << 20));
    });
    EXPECT_TRUE(write_frame(served.a.get(), Json(std::string(2 << 20, 'x')), {}, InputWatch{open_reading.get()}).has_value());
    reader.join();
}

TEST(FrameCodec, AfterTheWatchedPipeHangsUpAReaderThatReadsStillGetsTheWholeFrame) {
    struct Case {
        const char* name;
        // In the second case, 8 MiB in pieces of at most 128 KiB takes at least 65 reads, about
        // 3.9 s of pauses against a stall limit of 2 s. It passes only if the limit restarts
        // whenever bytes move.
        std::size_t chunk;                // what the reader takes at a time
        std::chrono::milliseconds pause;  // between its reads: each shorter than the stall limit
    };
    const Case cases[] = {
        {"a reader that starts after the hang-up", 1 << 20, 0ms},
        {"a slow reader that takes longer than the stall limit in all", 128 << 10, 60ms},
    };
    const auto stall_limit = 2s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        UniqueFd reading(ends[0]);
        ::close(ends[1]); // hung up before the write begins
        const std::size_t payload = 8 << 20;
        // Uses `recv` directly, because `read_frame` would refuse a frame of 8 MiB.
        std::thread reader([&] {
            std::string got;
            std::vector<char> buffer(c.chunk);
            while (got.size() < payload + 6) {
                auto n = ::recv(pair.b.get(), buffer.data(), buffer.size(), 0);
                if (n <= 0) break;
                got.append(buffer.data(), static_cast<std::size_t>(n));
                std::this_thread::sleep_for(c.pause);
            }
            EXPECT_EQ(got.size(), payload + 6); // the length, the quotes and the text
        });
        auto written = write_frame(pair.a.get(), Json(std::string(payload, 'x')), {}, InputWatch{reading.get(), stall_limit});
        EXPECT_TRUE(written.has_value()) << written.error().text;
        // Closed before the join: had the write stopped early, the reader would otherwise wait
        // forever for the remaining bytes.
        pair.a.reset();
        reader.join();
    }
}

} // namespace
} // namespace norvalesk::gate::computer::browser_bridge
