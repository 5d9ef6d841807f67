/*
 * Writes start timings to standard error when the environment asks for them. Host steps are noted
 * as they happen; the page's marks come later, because finishing the first load starts a script in
 * the page whose answer arrives in a callback. The signal handlers take themselves off after their
 * first use, so later reloads and re-maps are not reported as starts.
 */
#include "app/host/src/window/start_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/host/src/window/glib_ptr.h"

namespace host {
namespace {

// Run in a world of its own, so nothing of the page's is touched: waits for the page's
// first-data-draw mark, then answers every mark and the document's load timings in
// milliseconds since the epoch, on the same clock as the host's own lines.
constexpr const char* kReadMarks = R"JS(
const drawn = () => performance.getEntriesByName("pellam-first-data-draw", "mark")[0];
if (!drawn()) {
  await new Promise((done) => {
    const observer = new PerformanceObserver(() => {
      if (drawn()) { observer.disconnect(); done(); }
    });
    observer.observe({ type: "mark", buffered: true });
  });
}
const at = (ms) => Math.round((performance.timeOrigin + ms) * 1000) / 1000;
const marks = {};
for (const mark of performance.getEntriesByType("mark")) marks[mark.name] = at(mark.startTime);
const load = performance.getEntriesByType("navigation")[0];
const page = { origin: at(0) };
if (load) {
  for (const name of ["responseEnd", "domInteractive", "domContentLoadedEventEnd", "loadEventEnd"]) {
    if (load[name] > 0) page[name] = at(load[name]);
  }
}
return JSON.stringify({ page, marks });
)JS";

constexpr const char* kWorld = "evrinpellam-start-report";

void on_marks(GObject* view, GAsyncResult* result, gpointer) {
  GError* failure = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &failure));
  // Wrapped after the finish call, which is what fills in the failure. A result that is not a
  // string carries no GError, hence the "no answer" text below.
  GErrorPtr error(failure);
  if (!value || !jsc_value_is_string(value.get())) {
    std::fprintf(stderr, "EvrinPellam start: the page's marks could not be read (%s)\n",
                 error ? error->message : "no answer");
    return;
  }
  GCharPtr text(jsc_value_to_string(value.get()));
  std::fprintf(stderr, "EvrinPellam start marks: %s\n", text.get());
}

// A load passes through committed before finished, so the handler stays connected after the first
// note and leaves at the second.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) start_note("page committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  start_note("page loaded");
  // Only the first document: a reload is not a start.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  // The length -1 means the script ends at its null byte. The call returns at once; on_marks runs
  // when the script's promise settles, which waits for the page's first draw.
  webkit_web_view_call_async_javascript_function(view, kReadMarks, -1, nullptr, kWorld, nullptr,
                                                 nullptr, on_marks, nullptr);
}

gboolean on_mapped(GtkWidget* window, GdkEvent*, gpointer) {
  start_note("window mapped");
  // A window hidden and shown again is mapped again; the FALSE below lets other handlers see the
  // event.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_mapped), nullptr);
  return FALSE;
}

}  // namespace

bool start_report_wanted() {
  // The static is filled on the first call, so changing the variable afterwards has no effect. The
  // value must be exactly "1"; "true" or "yes" leaves reporting off.
  static const bool wanted = [] {
    const char* value = std::getenv("EVRINPELLAM_START_REPORT");
    return value && std::strcmp(value, "1") == 0;
  }();
  return wanted;
}

void start_note(const char* what) {
  if (!start_report_wanted()) return;
  // The clock is in microseconds: 5123456 is written as 5123.456 milliseconds.
  std::fprintf(stderr, "EvrinPellam start: %.3f %s\n", g_get_real_time() / 1000.0, what);
}

void report_page_start(WebKitWebView* view) {
  if (!start_report_wanted()) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  // The view must already be packed in its window: the toplevel of an unpacked widget is not a
  // window, and then no map note is hooked up.
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(window)) g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
}

}  // namespace host
