// A small coverage-guided mutation driver for LLVMFuzzerTestOneInput targets, built with g++.
//
//   fuzz_<name> [--seconds=N] [--runs=N] [--seed=N] [--max-len=N] [--out=DIR] CORPUS...
//
// Every file of the corpus folders (or files) runs first, as it is; then inputs are mutated
// until the time or the number of runs is spent. The target's own sources are compiled with
// -fsanitize-coverage=trace-pc: an input that reaches a new edge (or a new hit-count class of
// one) joins the working corpus and, with --out, is written there. A crash, a sanitizer report,
// an abort or an input that runs longer than --timeout seconds writes the input to
// crash-<hash> (in --out, else the current folder) and ends the process with a failure.

#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// Feeds inputs to the linked target and keeps those that light up new coverage. After the corpus
// has been replayed, main repeatedly picks an entry, lets Mutator alter a copy and hands it to
// run_one, which clears the hit map, calls the target and folds the counts into the session's
// record. The coverage hook fills that map while the target runs. The running input and its crash
// path sit in globals for the death and signal handlers, so they must be set before the target is
// called, one input at a time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Must stay a power of two, because the hook turns a hash into an index by masking with map_size -
// 1.
constexpr std::size_t map_size = 1 << 16;
// One counter per hashed edge; two edges with the same hash share a cell.
std::array<std::uint8_t, map_size> g_hits{};
// Reset for each input, so the first edge of a run does not depend on the input before it.
std::uintptr_t g_previous = 0;

} // namespace

// Called by every instrumented basic block; kept small and never instrumented itself.
extern "C" void __sanitizer_cov_trace_pc() {
    // The return address lies in the block that made the call, so it serves as that block's
    // identity.
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    // Spreads neighbouring addresses across the map, since the mask below keeps just the low 16
    // bits.
    here = (here ^ (here >> 17)) * 0x9E3779B1u;
    auto& cell = g_hits[(here ^ g_previous) & (map_size - 1)];
    // Stops at 255. If it wrapped, 256 hits would read as 0, the mark of an edge that was not
    // reached.
    cell = static_cast<std::uint8_t>(cell + (cell != 0xFF));
    // The shift gives A to B and B to A different cells. Without it, a block that jumps to itself
    // would XOR to 0, and all such loops would share one cell.
    g_previous = here >> 1;
}

// The undefined-behaviour checker has a runtime of its own in g++ builds, which does not call
// the address checker's death callback: it aborts instead, and the abort handler keeps the input.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

namespace {

using Bytes = std::vector<std::uint8_t>;

// With seconds and runs both left at 0, the corpus is replayed and nothing is mutated. A seed of 0
// asks for a random one.
struct Options {
    double seconds = 0;
    std::uint64_t runs = 0;
    std::uint64_t seed = 0;
    std::size_t max_len = 4096;
    unsigned timeout = 10;
    std::filesystem::path out;
    std::vector<std::filesystem::path> corpus;
};

// The input running now, for the crash handlers; written with async-signal-safe calls only.
const std::uint8_t* g_current = nullptr;
// Set together with g_current around the target call and cleared after it, so a death between
// inputs saves nothing.
std::size_t g_current_size = 0;
// A fixed array filled in advance, because building a path inside a signal handler could allocate
// memory.
char g_crash_path[4096] = "crash-input";

// Names files by content: equal inputs get equal names and overwrite each other instead of piling
// up. An empty input yields the starting value, cbf29ce484222325.
std::uint64_t fnv1a(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

void save_current() {
    if (!g_current) return;
    int fd = ::open(g_crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    // write may accept fewer bytes than asked, so the loop continues from where it stopped and
    // gives up on an error.
    while (done < g_current_size) {
        auto wrote = ::write(fd, g_current + done, g_current_size - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
    static const char note[] = "\nfuzz: the input was written to ";
    (void)!::write(2, note, sizeof note - 1);
    (void)!::write(2, g_crash_path, std::strlen(g_crash_path));
    (void)!::write(2, "\n", 1);
}

// Returns after saving, so the sanitizer runtime finishes its own report and exit.
void on_death() { save_current(); }

// Receives the time limit's SIGALRM and the SIGABRT raised by a failed check. It leaves through
// _exit, which runs no destructors or exit handlers on state the target may have damaged.
void on_signal(int signal) {
    if (signal == SIGALRM) {
        static const char note[] = "\nfuzz: an input ran past the time limit\n";
        (void)!::write(2, note, sizeof note - 1);
    }
    save_current();
    ::_exit(70);
}

// Runs before every target call, while allocating and formatting are still allowed; the handlers
// then just read the finished text.
void prepare_crash_path(const Options& options, const std::uint8_t* data, std::size_t size) {
    char name[40];
    std::snprintf(name, sizeof name, "crash-%016llx", static_cast<unsigned long long>(fnv1a(data, size)));
    auto path = (options.out.empty() ? std::filesystem::path(".") : options.out) / name;
    auto text = path.string();
    std::snprintf(g_crash_path, sizeof g_crash_path, "%s", text.c_str());
}

// Runs one input and folds its hit counts into classes; true when it reached something new.
bool run_one(const Options& options, const Bytes& input, std::vector<std::uint8_t>& seen) {
    // The target reads exactly `size` bytes from its own heap copy, so an overread is caught.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    // One byte is allocated in that case, so g_current is not null and the handlers still
    // recognise a running input.
    if (!input.empty()) std::memcpy(copy, input.data(), input.size());
    prepare_crash_path(options, copy, input.size());
    g_current = copy;
    g_current_size = input.size();
    g_hits.fill(0);
    g_previous = 0;
    ::alarm(options.timeout);
    // The alarm covers just this call, so time spent mutating or scanning the map does not count
    // towards the limit.
    LLVMFuzzerTestOneInput(copy, input.size());
    ::alarm(0);
    // Cleared before the free, so a handler cannot write out released memory.
    g_current = nullptr;
    g_current_size = 0;
    std::free(copy);

    bool fresh = false;
    for (std::size_t i = 0; i < map_size; ++i) {
        std::uint8_t count = g_hits[i];
        if (!count) continue;
        // Each class of hit counts is one bit: 1, 2, 3, 4-7, 8-15, 16-31, 32-127, 128 and up. If
        // an edge was first hit 5 times, a later input with 6 hits brings nothing new, while one
        // with 9 sets bit 16 and counts as fresh.
        std::uint8_t bucket = count == 1 ? 1 : count == 2 ? 2 : count == 3 ? 4 : count < 8 ? 8 : count < 16 ? 16
                            : count < 32 ? 32 : count < 128 ? 64 : 128;
        if ((seen[i] & bucket) == 0) {
            seen[i] |= bucket;
            fresh = true;
        }
    }
    return fresh;
}

// A file that cannot be opened comes back as an empty input, and a longer one is cut to its first
// max_len bytes.
Bytes read_file(const std::filesystem::path& path, std::size_t max_len) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > max_len) bytes.resize(max_len);
    return bytes;
}

std::vector<Bytes> load_corpus(const Options& options) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : options.corpus) {
        if (std::filesystem::is_directory(entry)) {
            for (const auto& file : std::filesystem::recursive_directory_iterator(entry))
                if (file.is_regular_file()) files.push_back(file.path());
        } else if (std::filesystem::is_regular_file(entry)) {
            files.push_back(entry);
        } else {
            std::fprintf(stderr, "fuzz: no such corpus entry: %s\n", entry.c_str());
            std::exit(2);
        }
    }
    // Directory order is unspecified. Sorting gives the corpus a stable order, without which the
    // same seed would pick different entries.
    std::sort(files.begin(), files.end());
    std::vector<Bytes> inputs;
    for (const auto& file : files) inputs.push_back(read_file(file, options.max_len));
    return inputs;
}

// All random choices come from one engine through below, so a given seed and corpus order lead to
// the same sequence of edits.
class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : m_random(seed) {}

    Bytes mutate(const Bytes& base, const std::vector<Bytes>& corpus, std::size_t max_len) {
        Bytes input = base;
        // Gives 1, 2, 4 or 8 edits with equal chance. The input may outgrow max_len between edits
        // and is cut once at the end.
        int steps = 1 << below(4);
        for (int i = 0; i < steps; ++i) step(input, corpus);
        if (input.size() > max_len) input.resize(max_len);
        return input;
    }

    // Returns 0 to bound - 1, and 0 for a bound of 0, where bound - 1 would wrap to the largest
    // value.
    std::size_t below(std::size_t bound) { return bound ? std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random) : 0; }

private:
    // Applies one edit in place. The corpus must hold at least one entry, because the splice
    // indexes it without asking; main guarantees that.
    void step(Bytes& input, const std::vector<Bytes>& corpus) {
        static constexpr std::array<std::uint8_t, 16> interesting_bytes{
            0x00, 0x01, 0x7F, 0x80, 0xFF, '0', '9', '-', '+', ' ', '\t', '\r', '\n', '"', '\\', 0xC3};
        static constexpr std::array<std::uint32_t, 10> interesting_words{
            0, 1, 0x7F, 0x80, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x400001};
        static constexpr std::array<std::string_view, 12> interesting_numbers{
            "0", "-1", "1", "65535", "2147483648", "4294967295", "4294967296", "9223372036854775807",
            "18446744073709551615", "18446744073709551616", "99999999999999999999999", "1e999"};
        // An empty input can only take the first two cases, which add bytes; the others index an
        // existing byte. Otherwise ten outcomes are equally likely, with 9 landing in default.
        switch (below(input.empty() ? 2 : 10)) {
        case 0: { // insert random or interesting bytes
            // The extra 1 lets the position be the very end, so bytes can also be appended.
            std::size_t at = below(input.size() + 1);
            std::size_t count = 1 + below(8);
            for (std::size_t i = 0; i < count; ++i)
                input.insert(input.begin() + static_cast<long>(at),
                             below(2) ? interesting_bytes[below(interesting_bytes.size())]
                                      : static_cast<std::uint8_t>(below(256)));
            break;
        }
        case 1: { // splice: a piece of another input goes in
            // This may be the entry the input was copied from. Since input is a separate vector,
            // the insert does not read from the storage it is growing.
            const Bytes& other = corpus[below(corpus.size())];
            if (other.empty()) break;
            std::size_t from = below(other.size());
            std::size_t count = 1 + below(other.size() - from);
            std::size_t at = below(input.size() + 1);
            input.insert(input.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                         other.begin() + static_cast<long>(from + count));
            break;
        }
        case 2: input[below(input.size())] ^= static_cast<std::uint8_t>(1u << below(8)); break;
        case 3: input[below(input.size())] = interesting_bytes[below(interesting_bytes.size())]; break;
        case 4: input[below(input.size())] = static_cast<std::uint8_t>(below(256)); break;
        case 5: { // erase a range
            std::size_t from = below(input.size());
            std::size_t count = 1 + below(std::min<std::size_t>(input.size() - from, 16));
            input.erase(input.begin() + static_cast<long>(from), input.begin() + static_cast<long>(from + count));
            break;
        }
        case 6: { // repeat a range
            std::size_t from = below(input.size());
            std::size_t count = 1 + below(std::min<std::size_t>(input.size() - from, 32));
            // A copy is needed because insert may reallocate the vector and leave iterators into
            // it invalid.
            Bytes piece(input.begin() + static_cast<long>(from), input.begin() + static_cast<long>(from + count));
            std::size_t times = 1 + below(4);
            for (std::size_t i = 0; i < times; ++i)
                input.insert(input.begin() + static_cast<long>(from), piece.begin(), piece.end());
            break;
        }
        case 7: { // a 32-bit little-endian word: lengths of binary formats
            if (input.size() < 4) break;
            // The last possible position is size - 4, so the whole word stays inside the input.
            std::size_t at = below(input.size() - 3);
            std::uint32_t word = interesting_words[below(interesting_words.size())];
            if (below(2)) {
                std::uint32_t old = 0;
                std::memcpy(&old, &input[at], 4);
                // Moves the old value by -16 to +16 in unsigned arithmetic, which wraps: an old
                // value of 0 with 15 drawn becomes 0xFFFFFFFF.
                word = old + static_cast<std::uint32_t>(below(33)) - 16;
            }
            std::memcpy(&input[at], &word, 4);
            break;
        }
        case 8: { // a run of digits becomes an edge-case number
            // The search goes forward from a random place, so it can start inside a run and
            // replace just its tail: "len=1234" entered at the 3 with "65535" chosen becomes
            // "len=1265535". With no digit ahead, the input stays as it is.
            std::size_t at = below(input.size());
            while (at < input.size() && (input[at] < '0' || input[at] > '9')) ++at;
            if (at == input.size()) break;
            std::size_t end = at;
            while (end < input.size() && input[end] >= '0' && input[end] <= '9') ++end;
            auto number = interesting_numbers[below(interesting_numbers.size())];
            input.erase(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(end));
            input.insert(input.begin() + static_cast<long>(at), number.begin(), number.end());
            break;
        }
        default: { // copy a range over another place
            std::size_t from = below(input.size());
            std::size_t to = below(input.size());
            // Limited by the room after both places: in 10 bytes, copying from 2 to 7 moves at
            // most 3. The ranges may overlap, hence memmove.
            std::size_t count = 1 + below(std::min(input.size() - from, input.size() - to));
            std::memmove(&input[to], &input[from], count);
            break;
        }
        }
    }

    std::mt19937_64 m_random;
};

// Returns false for an unknown option starting with two dashes, and main then prints the usage.
// Anything else without a known prefix is taken as a corpus path.
bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string_view name) -> const char* {
            return arg.starts_with(name) ? argv[i] + name.size() : nullptr;
        };
        if (auto v = value("--seconds=")) options.seconds = std::atof(v);
        else if (auto v = value("--runs=")) options.runs = std::strtoull(v, nullptr, 10);
        else if (auto v = value("--seed=")) options.seed = std::strtoull(v, nullptr, 10);
        else if (auto v = value("--max-len=")) options.max_len = std::strtoull(v, nullptr, 10);
        else if (auto v = value("--timeout=")) options.timeout = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else if (auto v = value("--out=")) options.out = v;
        else if (arg.starts_with("--")) return false;
        else options.corpus.emplace_back(arg);
    }
    // A timeout of 0 is refused because alarm(0) cancels the alarm instead of setting one.
    return !options.corpus.empty() && options.max_len > 0 && options.timeout > 0;
}

// Expects the folder to exist; main creates it before any input runs.
void write_input(const std::filesystem::path& folder, const Bytes& input) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(input.data(), input.size())));
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                         static_cast<std::streamsize>(input.size()));
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds=N] [--runs=N] [--seed=N] [--max-len=N] [--timeout=N] [--out=DIR] CORPUS...\n",
                     argv[0]);
        return 2;
    }
    if (!options.out.empty()) std::filesystem::create_directories(options.out);
    // The handlers go in before the first target call, so a crash on a corpus file is kept as
    // well.
    __sanitizer_set_death_callback(on_death);
    std::signal(SIGALRM, on_signal);
    std::signal(SIGABRT, on_signal);

    auto corpus = load_corpus(options);
    // Mutation needs a base to start from, so an empty corpus gets one empty input.
    if (corpus.empty()) corpus.emplace_back();
    std::vector<std::uint8_t> seen(map_size, 0);
    // The result is ignored: corpus inputs stay even when they add no coverage. Running them first
    // fills seen, so mutated inputs must beat what the corpus already reaches.
    for (const auto& input : corpus) run_one(options, input, seen);
    std::uint64_t executions = corpus.size();
    std::size_t seeds = corpus.size();

    // The seed in use is printed at the end, so a randomly seeded session can be repeated with
    // --seed.
    auto seed = options.seed ? options.seed : static_cast<std::uint64_t>(std::random_device{}());
    Mutator mutator(seed);
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    auto next_report = 10.0;
    // Goes on while either limit has room, so with both given it ends once both are spent. Corpus
    // replays are subtracted and do not use up --runs.
    while ((options.runs && executions - seeds < options.runs) || (options.seconds > 0 && elapsed() < options.seconds)) {
        // This reference points into corpus and must not be used after the push_back below, which
        // may move the entries.
        const Bytes& base = corpus[mutator.below(corpus.size())];
        Bytes input = mutator.mutate(base, corpus, options.max_len);
        ++executions;
        if (run_one(options, input, seen)) {
            if (!options.out.empty()) write_input(options.out, input);
            corpus.push_back(std::move(input));
        }
        // The first report comes after 10 seconds, later ones at 70, 130 and so on.
        if (elapsed() >= next_report) {
            std::fprintf(stderr, "fuzz: %llu runs in %.0f s, corpus %zu\n", static_cast<unsigned long long>(executions),
                         elapsed(), corpus.size());
            next_report += 60;
        }
    }
    std::fprintf(stderr, "fuzz: done, %llu runs (%zu seeds) in %.1f s, corpus %zu, seed %llu\n",
                 static_cast<unsigned long long>(executions), seeds, elapsed(), corpus.size(),
                 static_cast<unsigned long long>(seed));
    return 0;
}
