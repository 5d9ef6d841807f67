#pragma once
// The application's side of the notices the page sends (the notify command): the "open-task"
// action every notice activates.
#include <gio/gio.h>
#include <gtk/gtk.h>

namespace host {

class Bridge;

// Adds the action to the application. Activated with the board and task ids ("(ss)"), it
// presents the window and hands the page the event "openTask" with {boardId, taskId}.
void add_open_task_action(GApplication* application, GtkWindow* window, Bridge* bridge);

}  // namespace host
