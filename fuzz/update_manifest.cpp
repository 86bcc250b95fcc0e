// The release manifest the updater fetches, with its versions and package addresses.
#include "fuzz_check.hpp"
#include "shell/updater_component.hpp"

#include <compare>
#include <cstdint>
#include <string_view>

using namespace norvalesk::shell;

// Reads the same bytes three ways: as a manifest whose version must equal itself, as two versions
// split at the first newline, and as an address whose verdict is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto manifest = updater::parse_manifest(text)) {
        auto same = updater::compare_versions(manifest->version, manifest->version);
        FUZZ_CHECK(same && *same == std::strong_ordering::equal);
        for (const auto& [name, package] : manifest->platforms) (void)updater::check_address(package.url);
    }
    auto newline = text.find('\n');
    if (newline != std::string_view::npos) {
        auto left = text.substr(0, newline);
        auto right = text.substr(newline + 1);
        auto order = updater::compare_versions(left, right);
        auto reverse = updater::compare_versions(right, left);
        FUZZ_CHECK(order.has_value() == reverse.has_value());
        // Swapping the arguments must flip the sign: if left is lower, right must be higher. The
        // check above ensures reverse has a value here.
        if (order) FUZZ_CHECK(*order == 0 ? *reverse == 0 : (*order < 0) == (*reverse > 0));
    }
    (void)updater::check_address(text);
    return 0;
}
