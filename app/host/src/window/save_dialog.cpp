/*
 * Shows a save dialog on the main loop while the calling thread waits for its answer.
 * run_save_dialog posts the work and blocks on a future, and on_response fulfils the promise once
 * the person has chosen or cancelled. It must therefore be called off the main thread, which would
 * otherwise wait for a task it can no longer run.
 */
#include "app/host/src/window/save_dialog.h"

#include <future>
#include <memory>

#include "app/host/src/window/bridge.h"

namespace host {
namespace {

struct Pending {
  std::promise<SaveDialogAnswer> answer;
  GtkFileChooserNative* dialog = nullptr;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the Pending that run_save_dialog allocated, so it is freed when this handler
  // returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  SaveDialogAnswer answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    ChosenFile chosen;
    // A file without a local path, such as one on a remote location, is given by its URI instead.
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      chosen.path = path;
      g_free(path);
    } else if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
      chosen.uri = uri;
      g_free(uri);
    }
    if (chosen.path.empty() && chosen.uri.empty()) {
      answer = DialogFailure{"The save dialog gave no file."};
    } else {
      answer = std::move(chosen);
    }
  }
  pending->answer.set_value(std::move(answer));
  g_object_unref(dialog);
}

void add_filter(GtkFileChooser* chooser, const char* name, const char* pattern) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name);
  gtk_file_filter_add_pattern(filter, pattern);
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
}

}  // namespace

SaveDialogAnswer run_save_dialog(GtkWindow* parent, const SaveDialogRequest& request) {
  auto* pending = new Pending;
  // The future is taken before posting, because the main loop may answer and delete pending at any
  // moment after that.
  std::future<SaveDialogAnswer> answer = pending->answer.get_future();
  post_to_main([pending, parent, request] {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.folder) gtk_file_chooser_set_current_folder(chooser, request.folder->c_str());
    gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    add_filter(chooser, "CSV", "*.csv");
    add_filter(chooser, "All files", "*");
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
  return answer.get();
}

}  // namespace host
