#pragma once
// How the start went, for the start benchmark, which starts the program as a person does and so
// has no driver to ask the page: with EVRINPELLAM_START_REPORT=1 in the environment the host
// writes the wall-clock moments of its own start steps to standard error, and, once the page
// has first drawn boards, the page's marks and load timings. Without it nothing is written
// and nothing is asked of the page.
#include <webkit2/webkit2.h>

namespace host {

// Whether this start reports at all (read once).
bool start_report_wanted();
// One line "EvrinPellam start: <ms since the epoch> <what>" when reporting.
void start_note(const char* what);
// Follows the view's first document and writes its marks once it has drawn boards.
void report_page_start(WebKitWebView* view);

}  // namespace host
