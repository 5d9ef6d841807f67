#pragma once
// The browser build's files under /pellam/.
#include <optional>
#include <string>

namespace suite {

// The file a request path below /pellam/ names inside the page folder: the file itself when
// it exists, index.html for the page's own addresses (no extension: the page routes itself),
// nothing for a missing file, a file of the page's tests, or a path that tries to leave the folder.
std::optional<std::string> page_file_for(const std::string& page_dir, const std::string& rest);
std::string mime_type_for(const std::string& path);

}  // namespace suite
