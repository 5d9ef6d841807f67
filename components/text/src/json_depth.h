#pragma once
// How deeply a JSON text nests, read from the raw bytes without building anything.
//
// The JSON library builds values iteratively but copies, compares and writes them back by
// recursion, one stack frame per level: a value nested a hundred thousand arrays deep ends the
// process. Text that crosses a trust boundary (the page's calls, a file a person may edit) is
// measured here first, and nothing recursive ever sees text that is too deep.
#include <cstddef>
#include <string_view>

namespace text {

// True when no array or object in `json` lies deeper than `limit` levels (the outermost
// counts as one). Brackets inside strings do not count, escapes included. Text that is not
// JSON is measured the same way; the parser refuses it afterwards.
bool json_nesting_within(std::string_view json, std::size_t limit);

}  // namespace text
