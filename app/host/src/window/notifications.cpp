#include "app/host/src/window/notifications.h"

#include "app/host/src/commands/notify_commands.h"
#include "app/host/src/window/bridge.h"
#include "app/host/src/window/glib_ptr.h"

namespace host {
namespace {

struct Target {
  GtkWindow* window;
  Bridge* bridge;
};

void on_open_task(GSimpleAction*, GVariant* parameter, gpointer data) {
  const auto* target = static_cast<const Target*>(data);
  // The action's type is fixed, but a check costs nothing against a call from the bus.
  if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE("(ss)"))) return;
  const gchar* board = nullptr;
  const gchar* task = nullptr;
  g_variant_get(parameter, "(&s&s)", &board, &task);
  gtk_window_present(target->window);
  target->bridge->deliver_task(board, task);
}

}  // namespace

void add_open_task_action(GApplication* application, GtkWindow* window, Bridge* bridge) {
  // Notification services show the program's name over each notice; unset, GLib would give
  // them the desktop identifier.
  const gchar* name = g_get_application_name();
  const gchar* program = g_get_prgname();
  if (!name || (program && g_strcmp0(name, program) == 0)) g_set_application_name("EvrinPellam");
  // Lives as long as the application, like the window and the bridge it names.
  auto* target = new Target{window, bridge};
  GObjectPtr<GSimpleAction> action(g_simple_action_new(kOpenTaskAction, G_VARIANT_TYPE("(ss)")));
  g_signal_connect(action.get(), "activate", G_CALLBACK(on_open_task), target);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action.get()));
}

}  // namespace host
