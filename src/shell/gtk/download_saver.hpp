#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace norvalesk::shell::gtk {

// Where the user's downloads go: the XDG download folder, else ~/Downloads.
[[nodiscard]] std::filesystem::path download_folder();

// Takes over a download the engine started for one of our views: one the navigation policy does
// not accept is cancelled; otherwise the shell picks the file itself (a plain name claimed in the
// download folder, never an existing file) and removes it again if the download fails.
void take_download(WebKitDownload* download);

} // namespace norvalesk::shell::gtk
