/*
 * Supplies the packed window icon to the two-argument inner(), which does the checking.
 */
#include "config/context.hpp"

namespace norvalesk::config {

Result<AppContext> inner(const AssetTable& assets) { return inner(assets, packed_window_icon()); }

} // namespace norvalesk::config
