#pragma once

#include "meetings/model_listing.hpp"
#include "meetings/model_manager.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace norvalesk::meetings::models {

inline constexpr std::uint64_t progress_step_bytes = 512 * 1024;

// Told the running byte count at least every 512 KiB received, and when it reaches the total.
using ProgressReport = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The hub's two addresses for the pinned snapshot; every segment is percent-encoded.
[[nodiscard]] std::string listing_url(std::string_view hub_origin, const ModelPin& pin);
[[nodiscard]] std::string file_url(std::string_view hub_origin, const ModelPin& pin, std::string_view path);

// The content of "model.json": pretty-printed, keys in their fixed order.
[[nodiscard]] Result<std::string> manifest_text(const ModelPin& pin, const std::vector<RemoteFile>& files,
                                                std::string_view provisioned_at);

// Fetches every listed file of the snapshot into the model directory, resuming ".part" files,
// verifying each by SHA-256 (when listed) and size, then writes "model.json". Returns the
// snapshot's byte count.
[[nodiscard]] Result<std::uint64_t> download_snapshot(const std::filesystem::path& model_directory,
                                                      const ModelPin& pin, std::string_view hub_origin,
                                                      const ProgressReport& report);

} // namespace norvalesk::meetings::models
