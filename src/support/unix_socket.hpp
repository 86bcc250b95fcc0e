#pragma once

#include "support/fd.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <sys/types.h>

namespace norvalesk::support {

// Connects a Unix-domain stream socket (close-on-exec) to the path.
[[nodiscard]] Result<UniqueFd> connect_unix(const std::filesystem::path& path);

// Binds and listens on the path (the caller removes any older file first).
[[nodiscard]] Result<UniqueFd> listen_unix(const std::filesystem::path& path, int backlog = 8);

// The user id of the process on the other end of a connected Unix-domain socket.
[[nodiscard]] Result<uid_t> peer_uid(int fd);

} // namespace norvalesk::support
