#pragma once
// The native save dialog (through the file chooser portal where one runs, GTK's own chooser
// otherwise), shown on the main thread for a command running on a worker.
#include <gtk/gtk.h>

#include "app/host/src/commands/native_services.h"

namespace host {

// Blocks the calling worker thread until the person answers; never call it on the main thread.
SaveDialogAnswer run_save_dialog(GtkWindow* parent, const SaveDialogRequest& request);

}  // namespace host
