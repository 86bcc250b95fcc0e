#include "meetings/manage.hpp"

#include "meetings/meetings_state.hpp"
#include "shell/application.hpp"
#include "support/text.hpp"

#include <system_error>

namespace norvalesk::meetings {

namespace {

// Creates the folder with every missing parent (0777 before the process mask).
Status create_folder(const std::filesystem::path& folder, std::string_view failure_prefix) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return failure(concat(failure_prefix, error.message()));
    return {};
}

} // namespace

Status manage(shell::Application& app) {
    const std::filesystem::path& data_dir = app.app_data_dir();
    if (data_dir.empty()) return failure("sem diretório de dados do app: a pasta de dados do aplicativo não é conhecida");

    const auto meetings_folder = data_dir / "meetings";
    const auto database = meetings_folder / "meetings.db";
    const auto audio_folder = meetings_folder / "audio";

    // The meetings folder first, so a folder that cannot be made is named as the library's own.
    NV_TRY_STATUS(create_folder(meetings_folder, "não foi possível criar o diretório das reuniões: "));
    NV_TRY_STATUS(create_folder(audio_folder, "não foi possível criar a pasta de áudio: "));

    std::shared_ptr<MeetingStore> store = NV_TRY(MeetingStore::open(database));
    NV_TRY(store->recover_interrupted());
    auto models = ModelManager::open(data_dir / "models");

    if (!app.state().manage(std::make_shared<MeetingsState>(audio_folder, std::move(store), std::move(models))))
        return failure("o estado das reuniões já estava registrado");
    return {};
}

} // namespace norvalesk::meetings
