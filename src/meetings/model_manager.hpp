#pragma once

#include "support/guarded_mutex.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace norvalesk::shell {
class Application;
}

namespace norvalesk::meetings {

enum class ModelState { Absent, Downloading, Ready, Error };

[[nodiscard]] std::string_view to_text(ModelState state);

struct ModelStatus {
    ModelState state = ModelState::Absent;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    std::optional<std::string> error; // only with Error

    [[nodiscard]] OrderedJson to_json() const;
    friend bool operator==(const ModelStatus&, const ModelStatus&) = default;
};

// The one snapshot of the speech model that this build accepts.
struct ModelPin {
    std::string repository;
    std::string revision; // a commit id; empty in a build that was given none, so nothing is ever ready
};

[[nodiscard]] ModelPin default_model_pin();

// The model hub's origin (scheme, host, port; no trailing slash): NORVALESK_MODEL_HUB when set,
// else the origin this build was configured with. Clear-text http is used only for loopback.
[[nodiscard]] std::string default_hub_origin();

namespace models {

inline constexpr std::string_view snapshot_folder = "parakeet-ptbr-int8";
inline constexpr std::string_view manifest_name = "model.json";

// Ready exactly when "model.json" names the pinned snapshot and every file it lists is on disk
// with its listed size; every other case, unreadable manifests included, is absent.
[[nodiscard]] ModelStatus inspect(const std::filesystem::path& model_directory, const ModelPin& pin);
[[nodiscard]] ModelStatus inspect(const std::filesystem::path& model_directory);

} // namespace models

// Keeps the speech model's status for the meeting commands and downloads it, one run at a
// time, on the "meeting-model-provisioner" thread.
class ModelManager : public std::enable_shared_from_this<ModelManager> {
public:
    [[nodiscard]] static std::shared_ptr<ModelManager> open(const std::filesystem::path& models_folder,
                                                            ModelPin pin = default_model_pin(),
                                                            std::string hub_origin = default_hub_origin());

    [[nodiscard]] const std::filesystem::path& model_directory() const { return m_model_directory; }
    [[nodiscard]] const ModelPin& pin() const { return m_pin; }
    [[nodiscard]] const std::string& hub_origin() const { return m_hub_origin; }

    // The stored status while a download runs or after one failed, else what the disk holds.
    [[nodiscard]] ModelStatus status();
    // Starts the download when the model is not ready and none runs. The application handle
    // must outlive the run (it does: one exists per process).
    [[nodiscard]] Status provision(shell::Application& app);
    // Stores the status and reports it to every window.
    void publish(shell::Application& app, const ModelStatus& status);
    // Downloads the snapshot into the directory, publishing progress; the snapshot's byte count.
    [[nodiscard]] Result<std::uint64_t> download_all(const std::filesystem::path& model_directory,
                                                     shell::Application& app);

    // True once no provisioner thread is left (its final status published), false on time-out.
    [[nodiscard]] bool wait_until_idle(std::chrono::milliseconds timeout);

private:
    ModelManager(std::filesystem::path model_directory, ModelPin pin, std::string hub_origin);

    void run_provisioner(shell::Application& app);
    std::uint64_t stored_bytes(std::uint64_t ModelStatus::*field);

    std::filesystem::path m_model_directory;
    ModelPin m_pin;
    std::string m_hub_origin;
    support::Guarded<ModelStatus> m_status;
    std::atomic<bool> m_provisioning = false;
    // Counts provisioner threads still running, for wait_until_idle.
    std::mutex m_threads_mutex;
    std::condition_variable m_threads_idle;
    int m_threads = 0;
};

} // namespace norvalesk::meetings
