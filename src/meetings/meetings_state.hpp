#pragma once

#include "meetings/model_manager.hpp"
#include "meetings/store.hpp"
#include "support/guarded_mutex.hpp"
#include "support/result.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace norvalesk::meetings {

// The handle of a running recording. The slot and the recorder thread share each flag: the
// stop command sets `stop`; the recorder sets one of `finished` or `failed` as its last step.
struct ActiveMeeting {
    std::string id;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);

    // Its recorder has ended, normally or not.
    [[nodiscard]] bool over() const { return finished->load() || failed->load(); }
};

// The recording slot: empty (null) or the one recording in progress.
using ActiveSlot = std::shared_ptr<ActiveMeeting>;

inline constexpr std::string_view recorder_unavailable_text = "o gravador está indisponível";

// The meetings feature's shared state, registered with the shell at start-up and handed to
// every meetings command. Lock order: the slot before the store and the model manager.
class MeetingsState {
public:
    MeetingsState(std::filesystem::path audio_folder, std::shared_ptr<MeetingStore> store,
                  std::shared_ptr<ModelManager> models)
        : m_audio_folder(std::move(audio_folder)), m_store(std::move(store)), m_models(std::move(models)) {}

    [[nodiscard]] const std::filesystem::path& audio_folder() const { return m_audio_folder; }
    [[nodiscard]] const std::shared_ptr<MeetingStore>& store() const { return m_store; }
    [[nodiscard]] const std::shared_ptr<ModelManager>& models() const { return m_models; }

    // The slot, or "o gravador está indisponível" once a holder threw.
    [[nodiscard]] Result<support::Guarded<ActiveSlot>::Access> lock_active() {
        return m_active.lock(recorder_unavailable_text);
    }

private:
    std::filesystem::path m_audio_folder;
    std::shared_ptr<MeetingStore> m_store;
    std::shared_ptr<ModelManager> m_models;
    support::Guarded<ActiveSlot> m_active;
};

} // namespace norvalesk::meetings
