// Speech-model download throughput over loopback against the stand-in hub (tests/service/hub.mjs),
// as a ratio to the curl tool fetching the same file in the same run. Ours includes what a real
// run does: the listing, SHA-256 of every byte, progress events, fdatasync, rename and manifest.
//   bench_model_download [--mib 256] [--runs 9] [--dir FOLDER]   (target: ratio >= 0.9)
#include "meetings/model_manager.hpp"

#include "fakes/fake_application.hpp"
#include "meetings/model_hub.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace norvalesk;
using Clock = std::chrono::steady_clock;

// The hub's description, the manager and curl's URL all take repository and revision from this one
// pin, so both sides ask for the same file.
const meetings::ModelPin pin{"bench/parakeet", "0123456789abcdef0123456789abcdef01234567"};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes its own copy to sort, so the caller's vector keeps its order; the per-round ratios in main
// rely on that. An even count averages the two middle values: 1, 2, 3, 4 gives 2.5.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Blocks until curl has exited, so a caller's clock also covers starting the process. With --fail
// an HTTP error becomes a non-zero exit status and so returns false.
bool run_curl(const std::string& url, const fs::path& out) {
    std::vector<std::string> arguments{"curl", "--silent", "--fail", "--output", out.string(), url};
    // Holds pointers into the strings of arguments, which must stay unchanged until the spawn; the
    // closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value; when it is not zero there is no child to wait for.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t mib = 256;
    int runs = 9;
    // On Linux /dev/shm is memory-backed, which keeps disk speed out of both sides' times unless
    // --dir names another place.
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--mib") mib = std::stoull(argv[i + 1]);
        else if (option == "--runs") runs = std::stoi(argv[i + 1]);
        else if (option == "--dir") base = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bench_model_download [--mib N] [--runs N] [--dir FOLDER]\n");
            return 2;
        }
    }
    // mkdtemp overwrites the X's in place, so afterwards pattern holds the name of the folder
    // actually made.
    std::string pattern = (base / "norvalesk-model-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const std::uint64_t size = mib * 1024 * 1024;
    {
        // Lives in an inner block so that the hub is gone before its folder is removed at the end.
        testing::ModelHub hub({{"repo", pin.repository},
                               {"revision", pin.revision},
                               {"files", Json::array({{{"path", "model.onnx"}, {"size", size}}})}},
                              folder);
        if (!hub.running()) {
            std::fprintf(stderr, "bench_model_download: the stand-in hub did not start\n");
            return 1;
        }
        const std::string url = hub.origin() + "/" + pin.repository + "/resolve/" + pin.revision + "/model.onnx";
        std::vector<double> ours, theirs;
        for (int run = 0; run < runs + 1; ++run) {
            // Alternate who goes first; the first round only warms the page cache and the hub.
            for (int turn = 0; turn < 2; ++turn) {
                // Both results are deleted before each turn, outside the timed part, so neither
                // side finds a file from an earlier round.
                fs::remove_all(folder / "models");
                fs::remove(folder / "curl.bin");
                // Even rounds start with the manager, odd ones with curl: in round 1, turn 0 sums
                // to 1 and runs curl, turn 1 sums to 2 and runs the manager. Each round thus times
                // both once.
                if ((turn + run) % 2 == 0) {
                    testing::FakeApplication app;
                    auto manager = meetings::ModelManager::open(folder / "models", pin, hub.origin());
                    const auto start = Clock::now();
                    auto total = manager->download_all(manager->model_directory(), app);
                    const double took = seconds_since(start);
                    if (!total || *total != size) {
                        std::fprintf(stderr, "bench_model_download: %s\n", total ? "wrong size" : total.error().c_str());
                        return 1;
                    }
                    // Every round after the first adds one time to each vector, so equal indexes
                    // belong to the same round.
                    if (run > 0) ours.push_back(took);
                } else {
                    const auto start = Clock::now();
                    if (!run_curl(url, folder / "curl.bin")) {
                        std::fprintf(stderr, "bench_model_download: curl failed\n");
                        return 1;
                    }
                    if (run > 0) theirs.push_back(seconds_since(start));
                }
            }
        }
        const double mib_per_s_ours = static_cast<double>(mib) / median(ours);
        const double mib_per_s_curl = static_cast<double>(mib) / median(theirs);
        // Each round's pair ran back to back, so its ratio is least touched by other load.
        std::vector<double> ratios;
        // Both fetch the same bytes, so curl's time over ours equals our throughput over curl's:
        // 0.9 s against 1.0 s gives 0.9, and above 1 the manager was faster.
        for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(theirs[i] / ours[i]);
        const double ratio = median(ratios);
        // The target is only printed; the exit code does not depend on the ratio.
        std::printf("model download (%llu MiB, %d runs, medians, in %s): ours %.0f MiB/s, curl %.0f MiB/s, ratio %.2f "
                    "(median of paired rounds; target >= 0.9)\n",
                    static_cast<unsigned long long>(mib), runs, base.c_str(), mib_per_s_ours, mib_per_s_curl, ratio);
    }
    fs::remove_all(folder);
    return 0;
}
