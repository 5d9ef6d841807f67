#pragma once
// The page's side of the host: __DESKTOP__ injected at document start, one script message
// handler with reply for commands and window operations, and the window events. Only the
// page's own documents are answered.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "app/host/src/closing/close_gate.h"
#include "app/host/src/commands/dispatcher.h"
#include "app/host/src/window/window_operations.h"

namespace host {

class Bridge {
 public:
  Bridge(WebKitWebView* view, GtkWindow* window, const CommandTable& table, HostState state);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Adds the injected script and the message handler to the view's content manager.
  static void install(WebKitUserContentManager* manager);

  // Hands the page a link the desktop gave the program, as the event "openLink" with {url}.
  // The text was screened (scheme, length, printable ASCII); the page decides what it names.
  void deliver_link(const std::string& url) { emit("openLink", json{{"url", url}}); }

  // True while a runtime command is still running.
  bool busy() const { return dispatcher_.in_flight() > 0; }

  // Tells the page to open a task, as the event "openTask" with {boardId, taskId}: a notice
  // about it was activated (window/notifications).
  void deliver_task(const std::string& board_id, const std::string& task_id) {
    emit("openTask", json{{"boardId", board_id}, {"taskId", task_id}});
  }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEvent* event, gpointer self);
  void queue_size_check();
  static gboolean on_focus(GtkWidget*, GdkEvent* event, gpointer self);

  // Closing: every request to close asks the page first (see closing/close_gate.h).
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_close_asked(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_close_wait_over(gpointer self);
  void close_settled();

  void handle(json message, WebKitScriptMessageReply* reply, JSCContext* context);
  void emit(const char* kind, const json& payload);

  WebKitWebView* view_;
  GtkWindow* window_;
  CloseGate close_gate_;
  guint close_wait_ = 0;  // the bound on the page's answer, while it runs
  HostState state_;
  Dispatcher dispatcher_;
  WindowOperations operations_;
  json last_size_;
  bool size_check_queued_ = false;  // one idle check serves a whole burst of configures
  bool state_changed_ = false;       // maximised or full screen changed since the last check
};

// Hands a task to the main loop from any thread.
void post_to_main(Task task);

}  // namespace host
