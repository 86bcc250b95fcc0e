/*
 * Picks out script keys by a case-sensitive suffix, so "a.JS" does not count, and hashes a
 * script's bytes unchanged.
 */
#include "config/script_hash.hpp"

#include "support/encoding.hpp"

namespace norvalesk::config {

bool is_script_key(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

std::string script_hash_source(std::string_view bytes) {
    auto digest = support::sha256(support::bytes_of(bytes));
    return "'sha256-" + support::base64_encode(digest) + "'";
}

} // namespace norvalesk::config
