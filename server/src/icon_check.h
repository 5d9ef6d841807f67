#pragma once
// What an uploaded icon is, and whether an SVG is safe to show.
#include <string>
#include <string_view>

namespace suite {

constexpr std::size_t ICON_MAX_BYTES = 1048576;
constexpr std::size_t ICON_MAX_SVG_BYTES = 262144;

// The content type for a file name's extension ("image/png" ...), or "" for one not taken.
std::string icon_type_for(std::string_view filename);
// Whether the bytes look like the type the name promised.
bool icon_bytes_match(std::string_view type, std::string_view bytes);
// Why an SVG may not be shown (a sentence), or "" when it holds nothing that can run or reach
// outside itself. It is read as XML and must use only the elements and attributes of a list
// of what icons are drawn with: no script, no event handler, no document type, no reference
// to another document. What the check cannot read is refused.
std::string svg_problem(std::string_view svg);

}  // namespace suite
