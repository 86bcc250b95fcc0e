#pragma once

#include "support/fd.hpp"
#include "support/result.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace norvalesk::app {

// One desktop instance per user and data folder: the first holds a lock on a file in the
// data folder and listens for a second start, which only asks it to come to the front.
class SingleInstance {
public:
    enum class Role { First, Second };

    // First: this process holds the lock. Second: another one does and has been asked to raise its window.
    [[nodiscard]] static Result<std::unique_ptr<SingleInstance>> claim(const std::filesystem::path& data_dir);

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    [[nodiscard]] Role role() const { return m_role; }
    // Called from the listener thread for every later start of the program.
    void on_raise_request(std::function<void()> callback);

private:
    SingleInstance(Role role, support::UniqueFd lock_fd, support::UniqueFd listen_fd, std::filesystem::path socket_path);
    void listen_loop();

    Role m_role;
    support::UniqueFd m_lock_fd;
    support::UniqueFd m_listen_fd;
    support::UniqueFd m_wake_read;
    support::UniqueFd m_wake_write;
    std::filesystem::path m_socket_path;
    std::shared_ptr<std::function<void()>> m_callback;
    std::mutex m_callback_mutex;
    std::thread m_listener;
};

} // namespace norvalesk::app
