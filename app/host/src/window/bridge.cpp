#include "app/host/src/window/bridge.h"

#include <string>
#include <utility>
#include <variant>

#include "app/host/src/commands/bridge_message.h"
#include "app/host/src/window/bridge_script.h"
#include "app/host/src/window/glib_ptr.h"
#include "app/host/src/pages/page_origin.h"

namespace host {
namespace {

// Replies at least this long get a script context of their own (see send()). Creating one
// costs about a millisecond, against the tens of milliseconds such a reply takes anyway.
constexpr std::size_t kLargeReply = 64 * 1024;

// Keeps the reply and its script context until the answer is ready, possibly much later.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const Outcome& outcome) {
    std::string text = reply_text(outcome);
    if (text.size() < kLargeReply) {
      GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
      webkit_script_message_reply_return_value(reply, value.get());
      return;
    }
    // A string made in the message's own context lives in the engine's collected heap until
    // a collection comes, and in this process, which runs no script of its own, one hardly
    // ever comes: every board answer and the whole local copy stayed resident, so the host
    // grew with the data. A context of its own is dropped, heap and all, once the reply has
    // been handed over (the reply takes its own copy of the text).
    GObjectPtr<JSCContext> own(jsc_context_new());
    GObjectPtr<JSCValue> value(jsc_value_new_string(own.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }
};

}  // namespace

void post_to_main(Task task) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

Bridge::Bridge(WebKitWebView* view, GtkWindow* window, const CommandTable& table, HostState state)
    : view_(view),
      window_(window),
      state_(state),
      dispatcher_(table, post_to_main, kRuntimeWorkers, kWorkerIdleLimit, written_answer),
      operations_(window, GTK_WIDGET(view)) {
  state_.window = window;
  // The engine's processes take a while to start; the copy is read meanwhile.
  start_copy_read_ahead();
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
}

void Bridge::install(WebKitUserContentManager* manager) {
  const std::string pattern = std::string(kPageOrigin) + "/*";
  const char* const allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler,
                                                                         nullptr);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  JSCContext* context = jsc_value_get_context(value);
  // Only documents served from the page's own origin may use the bridge; navigation away
  // from it is refused as well, so no frame of another origin is ever in the window.
  const char* uri = webkit_web_view_get_uri(bridge->view_);
  if (!uri || !on_page_origin(uri)) {
    PendingReply(reply, context).send(
        Outcome::refuse("Only the application's own page may call the host."));
    return TRUE;
  }
  // Read in the core, which measures the nesting before anything recursive sees the text.
  std::variant<json, std::string> message = std::string(kUnreadableCall);
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    message = read_message(text.get());
  }
  if (auto* refusal = std::get_if<std::string>(&message)) {
    PendingReply(reply, context).send(Outcome::refuse(std::move(*refusal)));
  } else {
    bridge->handle(std::get<json>(std::move(message)), reply, context);
  }
  return TRUE;
}

void Bridge::handle(json message, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto pending = std::make_shared<PendingReply>(reply, context);
  auto name = message.find("name");
  auto operation = message.find("window");
  // Moved, not copied: the local copy's text can be tens of megabytes.
  json args;
  if (auto given = message.find("args"); given != message.end()) args = std::move(*given);
  const bool operation_named = operation != message.end() && operation->is_string();
  if (operation_named && operation->get<std::string>() == kCloseAnswer) {
    pending->send(Outcome::answer(nullptr));
    close_settled();
  } else if (operation_named) {
    pending->send(operations_.run(operation->get<std::string>(), args));
  } else if (name != message.end() && name->is_string()) {
    dispatcher_.dispatch(name->get<std::string>(), std::move(args), state_,
                         [pending](Outcome outcome) { pending->send(outcome); });
  } else {
    pending->send(Outcome::refuse("The call names no command."));
  }
}

void Bridge::emit(const char* kind, const json& payload) {
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri || !on_page_origin(uri)) return;
  std::string script = std::string("window.") + kEventHook + " && window." + kEventHook + "(" +
                       json(kind).dump() + ", " + payload.dump() + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

gboolean Bridge::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Bridge*>(self)->queue_size_check();
  return FALSE;
}

// The page repaints its caption and frame from whether the window is maximised on every
// "resized". A window manager may set the maximised state after the configure that resized the
// window (openbox does), and a window that already filled the screen is not resized at all, so a
// change of state is reported as a resize even when the size stayed the same.
gboolean Bridge::on_window_state(GtkWidget*, GdkEvent* event, gpointer self) {
  constexpr auto kShape = static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
  if (!(event->window_state.changed_mask & kShape)) return FALSE;
  auto* bridge = static_cast<Bridge*>(self);
  bridge->state_changed_ = true;
  bridge->queue_size_check();
  return FALSE;
}

void Bridge::queue_size_check() {
  // The web view's allocation follows the configure; read the size once it has settled, which
  // is also after the toolkit has taken in a new window state. A drag-resize sends configures in
  // bursts, and the one queued check reads the latest size.
  if (size_check_queued_) return;
  size_check_queued_ = true;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* b = static_cast<Bridge*>(data);
        b->size_check_queued_ = false;
        json size = b->operations_.inner_size();
        if (size != b->last_size_ || b->state_changed_) {
          b->last_size_ = size;
          b->state_changed_ = false;
          b->emit("resized", size);
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// The toolkit's delete event comes for every request to close: the desktop's frame and keys,
// the window manager, and gtk_window_close from the page's own button or the host itself.
gboolean Bridge::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  const char* uri = webkit_web_view_get_uri(bridge->view_);
  const bool page = uri && on_page_origin(uri) && !webkit_web_view_is_loading(bridge->view_);
  if (bridge->close_gate_.request(page) == CloseGate::Step::close) {
    if (bridge->close_wait_) g_source_remove(bridge->close_wait_);
    bridge->close_wait_ = 0;
    return FALSE;
  }
  bridge->close_wait_ = g_timeout_add(kCloseWaitMs, on_close_wait_over, bridge);
  std::string script = std::string("typeof window.") + kEventHook + " === \"function\" && (window." +
                       kEventHook + "(\"" + kCloseEvent + "\", {}), true);";
  webkit_web_view_evaluate_javascript(bridge->view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      on_close_asked, bridge);
  return TRUE;
}

// A page without the bridge's hook, or one whose script could not run, has nothing to answer.
void Bridge::on_close_asked(GObject* view, GAsyncResult* result, gpointer self) {
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  GErrorPtr error(raw);
  const bool heard = value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
  if (!heard) static_cast<Bridge*>(self)->close_settled();
}

gboolean Bridge::on_close_wait_over(gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  bridge->close_wait_ = 0;
  bridge->close_settled();
  return G_SOURCE_REMOVE;
}

void Bridge::close_settled() {
  if (!close_gate_.settle()) return;
  if (close_wait_) g_source_remove(close_wait_);
  close_wait_ = 0;
  // Comes back through on_delete, which the gate now lets through; the toolkit sends it from
  // the main loop, after the page's answer has been replied to.
  gtk_window_close(window_);
}

gboolean Bridge::on_focus(GtkWidget*, GdkEvent* event, gpointer self) {
  static_cast<Bridge*>(self)->emit("focusChanged", static_cast<bool>(event->focus_change.in));
  return FALSE;
}

}  // namespace host
