/*
 * Tracks whether the speech model is on disk and runs its download on a detached thread. provision
 * claims the single run through m_provisioning and starts run_provisioner, which calls
 * download_all; progress goes through publish, which updates m_status and emits an event. The disk
 * decides between absent and ready, while m_status supplies the downloading and error states.
 * m_threads is counted apart from m_provisioning, because a thread still has its final status to
 * publish after giving up the claim.
 */
#include "meetings/model_manager.hpp"

#include "meetings/model_download.hpp"
#include "meetings/model_listing.hpp"
#include "shell/application.hpp"
#include "support/text.hpp"
#include "support/thread_name.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace norvalesk::meetings {

namespace {

constexpr std::string_view status_lock_text = "o estado do modelo está indisponível";
constexpr std::string_view progress_event = "meetings://model-progress";

// Sums the manifest's sizes, or gives nothing at the first entry that is malformed or differs from
// the disk. Contents are not hashed here; sha256 is checked only for its JSON type.
std::optional<std::uint64_t> snapshot_size(const std::filesystem::path& model_directory, const ModelPin& pin) {
    if (pin.revision.empty()) return std::nullopt;
    std::ifstream file(model_directory / models::manifest_name, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto parsed = parse_bounded(text);
    if (!parsed.ok() || !parsed.value.is_object()) return std::nullopt;
    const Json& manifest = parsed.value;

    auto repo = manifest.find("repo");
    auto revision = manifest.find("revision");
    auto files = manifest.find("files");
    auto provisioned_at = manifest.find("provisioned_at");
    if (repo == manifest.end() || revision == manifest.end() || files == manifest.end() ||
        provisioned_at == manifest.end())
        return std::nullopt;
    if (!repo->is_string() || !revision->is_string() || !files->is_array() || !provisioned_at->is_string())
        return std::nullopt;
    if (repo->get<std::string>() != pin.repository || revision->get<std::string>() != pin.revision) return std::nullopt;
    // An empty list would otherwise skip the loop and report a ready model of 0 bytes.
    if (files->empty()) return std::nullopt;

    std::uint64_t total = 0;
    for (const auto& entry : *files) {
        if (!entry.is_object()) return std::nullopt;
        auto path = entry.find("path");
        auto size = entry.find("size");
        if (path == entry.end() || size == entry.end() || !path->is_string() || !size->is_number_unsigned())
            return std::nullopt;
        if (auto sha = entry.find("sha256"); sha != entry.end() && !sha->is_string() && !sha->is_null())
            return std::nullopt;
        const auto listed_path = path->get<std::string>();
        // Checked before the join, because an absolute path would replace model_directory and ".."
        // would climb out of it.
        if (!models::is_confined_path(listed_path)) return std::nullopt;
        const std::filesystem::path relative = listed_path;
        std::error_code error;
        auto on_disk = std::filesystem::file_size(model_directory / relative, error); // follows links
        auto listed = size->get<std::uint64_t>();
        if (error || on_disk != listed) return std::nullopt;
        total += listed;
    }
    return total;
}

} // namespace

std::string_view to_text(ModelState state) {
    switch (state) {
    case ModelState::Absent: return "absent";
    case ModelState::Downloading: return "downloading";
    case ModelState::Ready: return "ready";
    case ModelState::Error: return "error";
    }
    return "absent";
}

OrderedJson ModelStatus::to_json() const {
    OrderedJson json = OrderedJson::object();
    json["state"] = to_text(state);
    json["bytesDone"] = bytes_done;
    json["bytesTotal"] = bytes_total;
    json["error"] = error ? OrderedJson(*error) : OrderedJson(nullptr);
    return json;
}

ModelStatus models::inspect(const std::filesystem::path& model_directory, const ModelPin& pin) {
    auto total = snapshot_size(model_directory, pin);
    if (!total) return {};
    return {ModelState::Ready, *total, *total, std::nullopt};
}

ModelStatus models::inspect(const std::filesystem::path& model_directory) {
    return inspect(model_directory, default_model_pin());
}

ModelManager::ModelManager(std::filesystem::path model_directory, ModelPin pin, std::string hub_origin)
    : m_model_directory(std::move(model_directory)), m_pin(std::move(pin)), m_hub_origin(std::move(hub_origin)),
      m_status(models::inspect(m_model_directory, m_pin)) {}

std::shared_ptr<ModelManager> ModelManager::open(const std::filesystem::path& models_folder, ModelPin pin,
                                                 std::string hub_origin) {
    // The constructor is private, which rules out make_shared; provision needs a shared_ptr owner
    // for shared_from_this.
    return std::shared_ptr<ModelManager>(
        new ModelManager(models_folder / models::snapshot_folder, std::move(pin), std::move(hub_origin)));
}

ModelStatus ModelManager::status() {
    if (auto stored = m_status.lock(status_lock_text)) {
        // A stored Ready is passed over, so a model file deleted after the download shows up as
        // absent at the next call.
        if ((*stored)->state == ModelState::Downloading || (*stored)->state == ModelState::Error) return **stored;
    }
    // Absent and ready are confirmed on disk at every call.
    return models::inspect(m_model_directory, m_pin);
}

void ModelManager::publish(shell::Application& app, const ModelStatus& status) {
    if (auto stored = m_status.lock(status_lock_text)) **stored = status;
    app.emit(progress_event, status.to_json());
}

Status ModelManager::provision(shell::Application& app) {
    if (status().state == ModelState::Ready) return {};
    // exchange lets one of several simultaneous callers through; the others return success and
    // leave the work to that run.
    if (m_provisioning.exchange(true)) return {};
    // After a failed run this is the total stored with the error, so a retry starts from that
    // figure; from absent it is 0.
    const std::uint64_t bytes_total = status().bytes_total;
    publish(app, {ModelState::Downloading, 0, bytes_total, std::nullopt});

    {
        std::scoped_lock lock(m_threads_mutex);
        // Raised before the thread exists, so a wait_until_idle call right after provision cannot
        // find 0 while the run is starting.
        ++m_threads;
    }
    try {
        // The captured shared_ptr keeps the manager alive for the detached thread, while app is
        // held only by reference.
        std::thread([self = shared_from_this(), &app] { self->run_provisioner(app); }).detach();
    } catch (const std::system_error& error) {
        {
            // No thread started, so the count and the claim are undone; otherwise waiters would
            // time out and later calls would start nothing.
            std::scoped_lock lock(m_threads_mutex);
            --m_threads;
        }
        m_threads_idle.notify_all();
        m_provisioning.store(false);
        publish(app, {ModelState::Error, 0, bytes_total, error.what()});
        return failure(concat("não foi possível iniciar o baixador do modelo: ", error.what()));
    }
    return {};
}

void ModelManager::run_provisioner(shell::Application& app) {
    support::set_thread_name("meeting-model-provisioner");
    Result<std::uint64_t> total = failure("o download do modelo parou");
    // Nothing may escape the thread: an exception becomes the run's error.
    try {
        total = download_all(m_model_directory, app);
    } catch (const std::exception& error) {
        total = failure(concat("o download do modelo parou: ", error.what()));
    }
    // Released before the final status goes out, so a provision call prompted by a failure event
    // can start a new run.
    m_provisioning.store(false);
    if (total) {
        publish(app, {ModelState::Ready, *total, *total, std::nullopt});
    } else {
        std::fprintf(stderr, "[meetings] speech model download failed: %s\n", total.error().c_str());
        // Keeps the last published figures: a run whose last report was 300 of 1000 bytes shows
        // those along with its error.
        const auto done = stored_bytes(&ModelStatus::bytes_done);
        const auto all = stored_bytes(&ModelStatus::bytes_total);
        publish(app, {ModelState::Error, done, all, total.error()});
    }
    {
        // Lowered after publish, which is what lets wait_until_idle promise that the final status
        // is out.
        std::scoped_lock lock(m_threads_mutex);
        --m_threads;
    }
    m_threads_idle.notify_all();
}

std::uint64_t ModelManager::stored_bytes(std::uint64_t ModelStatus::*field) {
    auto stored = m_status.lock(status_lock_text);
    return stored ? (**stored).*field : 0;
}

Result<std::uint64_t> ModelManager::download_all(const std::filesystem::path& model_directory, shell::Application& app) {
    return models::download_snapshot(model_directory, m_pin, m_hub_origin, [&](std::uint64_t done, std::uint64_t total) {
        publish(app, {ModelState::Downloading, done, total, std::nullopt});
    });
}

bool ModelManager::wait_until_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_threads_mutex);
    // The predicate is tested before waiting and after each wake-up, so an idle manager returns
    // true at once, even with a zero timeout.
    return m_threads_idle.wait_for(lock, timeout, [&] { return m_threads == 0; });
}

} // namespace norvalesk::meetings
