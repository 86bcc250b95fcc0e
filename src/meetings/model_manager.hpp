#pragma once

#include "support/guarded_mutex.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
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

namespace models {

inline constexpr std::string_view snapshot_folder = "parakeet-ptbr-int8";
inline constexpr std::string_view manifest_name = "model.json";

// Ready exactly when "model.json" names the pinned snapshot and every file it lists is on disk
// with its listed size; every other case, unreadable manifests included, is absent.
[[nodiscard]] ModelStatus inspect(const std::filesystem::path& model_directory, const ModelPin& pin);
[[nodiscard]] ModelStatus inspect(const std::filesystem::path& model_directory);

} // namespace models

// Keeps the speech model's status for the meeting commands. This build has no downloader:
// provisioning a missing model fails as a downloader that cannot be started does.
class ModelManager {
public:
    [[nodiscard]] static std::shared_ptr<ModelManager> open(const std::filesystem::path& models_folder,
                                                            ModelPin pin = default_model_pin());

    [[nodiscard]] const std::filesystem::path& model_directory() const { return m_model_directory; }
    [[nodiscard]] const ModelPin& pin() const { return m_pin; }

    // The stored status while a download runs or after one failed, else what the disk holds.
    [[nodiscard]] ModelStatus status();
    // Starts the download when the model is not ready and none runs.
    [[nodiscard]] Status provision(shell::Application& app);
    // Stores the status and reports it to every window.
    void publish(shell::Application& app, const ModelStatus& status);

private:
    ModelManager(std::filesystem::path model_directory, ModelPin pin);

    std::filesystem::path m_model_directory;
    ModelPin m_pin;
    support::Guarded<ModelStatus> m_status;
    std::atomic<bool> m_provisioning = false;
};

} // namespace norvalesk::meetings
