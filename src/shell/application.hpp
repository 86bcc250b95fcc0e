#pragma once

#include "config/context.hpp"
#include "shell/menu.hpp"
#include "shell/runtime.hpp"
#include "shell/window.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace norvalesk::shell {

// Values registered once and shared by every command for the life of the process.
class ManagedState {
public:
    template<typename T>
    bool manage(std::shared_ptr<T> value) {
        std::scoped_lock lock(m_mutex);
        return m_values.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template<typename T>
    [[nodiscard]] std::shared_ptr<T> get() const {
        std::scoped_lock lock(m_mutex);
        auto it = m_values.find(std::type_index(typeid(T)));
        return it == m_values.end() ? nullptr : std::any_cast<std::shared_ptr<T>>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::type_index, std::any> m_values;
};

// The application handle that commands, hooks and components receive.
// Unless a method says otherwise it must be called on the main thread.
class Application {
public:
    virtual ~Application() = default;

    [[nodiscard]] virtual const config::AppContext& context() const = 0;
    [[nodiscard]] virtual const std::filesystem::path& app_data_dir() const = 0;

    [[nodiscard]] virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    [[nodiscard]] virtual std::vector<std::string> window_labels() = 0;
    [[nodiscard]] virtual Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) = 0;
    [[nodiscard]] virtual Status set_menu(const Menu& menu) = 0;

    // Any thread; never blocks: the event reaches every window's listeners from the main loop,
    // its payload written with the keys in the order the payload holds them.
    virtual void emit(std::string_view event, OrderedJson payload) = 0;
    // Any thread: runs the function on the main loop.
    virtual void post(std::function<void()> work) = 0;
    // Any thread.
    [[nodiscard]] virtual Runtime& runtime() = 0;

    // Address under which a local file is served to pages (audio playback), scope unchecked here.
    [[nodiscard]] virtual std::string asset_url(const std::filesystem::path& file) const = 0;

    // Re-executes the installed program with its original arguments.
    [[nodiscard]] virtual Status restart() = 0;
    virtual void exit(int status) = 0;

    ManagedState& state() { return m_state; }

private:
    ManagedState m_state;
};

} // namespace norvalesk::shell
