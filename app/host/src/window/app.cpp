#include "app/host/src/window/app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/native_services.h"
#include "app/host/src/pages/page_service.h"
#include "app/host/src/window/app_link.h"
#include "app/host/src/window/automation.h"
#include "app/host/src/window/bridge.h"
#include "app/host/src/window/caption_controls.h"
#include "app/host/src/window/clipboard_permission.h"
#include "app/host/src/window/glib_ptr.h"
#include "app/host/src/window/navigation.h"
#include "app/host/src/window/notifications.h"
#include "app/host/src/pages/page_origin.h"
#include "app/host/src/window/page_scheme.h"
#include "app/host/src/window/save_dialog.h"
#include "app/host/src/window/software_drawing.h"
#include "app/host/src/window/start_plan.h"
#include "app/host/src/window/start_report.h"
#include "app/host/src/window/system_theme.h"
#include "app/host/src/window/window_icon.h"
#include "components/platform/src/caption.h"
#include "components/platform/src/start_decisions.h"
#include "components/signin/src/pending_sign_in.h"
#include "components/signin/src/settings.h"

namespace host {
namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 900;
constexpr int kMinWidth = 430;
constexpr int kMinHeight = 640;

// Everything fixed when the program was built, assembled once before the window opens.
struct Context {
  CommandTable commands;
  std::unique_ptr<PageService> page;
  std::unique_ptr<PageService> testing;
  PageSources sources;
};

struct Build {
  bool testing = false;
  std::unique_ptr<Context> context;
};

void* build_context(void* data) {
  auto* build = static_cast<Build*>(data);
  try {
    auto context = std::make_unique<Context>();
    add_all_commands(context->commands);
    context->page = std::make_unique<PageService>(embedded_page_files(), EVRIN_SUITE_SITE);
    context->sources.page = context->page.get();
    if (build->testing) {
      context->testing = std::make_unique<PageService>(embedded_test_pages(), EVRIN_SUITE_SITE);
      context->testing->use_policy(context->page->policy());
      context->sources.testing = context->testing.get();
    }
    build->context = std::move(context);
  } catch (const std::exception&) {
    build->context.reset();
  }
  return nullptr;
}

// Runs build_context on a thread with an 8 MiB stack and waits for it.
std::unique_ptr<Context> build_on_large_stack(bool testing) {
  Build build{testing, nullptr};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8u << 20);
  pthread_t thread;
  int failure = pthread_create(&thread, &attributes, build_context, &build);
  pthread_attr_destroy(&attributes);
  if (failure != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(failure));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!build.context) {
    std::fputs("EvrinPellam could not start: building the application context failed.\n",
               stderr);
    std::exit(101);
  }
  return std::move(build.context);
}

// The engine names the folders of the page's stores (local storage, IndexedDB, the offline
// worker's caches) after the program. They were made when the program was still called
// "evrinpellam", so they keep that name and nobody's data moves. Given base folders, the engine
// lays out everything under them as it did by default, except its HSTS list, which it would
// move to the cache folder; that stays in the data folder too.
constexpr const char* kStoreFolder = "evrinpellam";

WebKitWebContext* create_web_context() {
  GCharPtr data(g_build_filename(g_get_user_data_dir(), kStoreFolder, nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), kStoreFolder, nullptr));
  GObjectPtr<WebKitWebsiteDataManager> stores(webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(),
      "hsts-cache-directory", data.get(), nullptr));
  return webkit_web_context_new_with_website_data_manager(stores.get());
}

GtkWidget* create_web_view(WebKitWebContext* context, bool automation) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  Bridge::install(content);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                            "web-context", context,
                                            "user-content-manager", content,
                                            "settings", settings,
                                            "is-controlled-by-automation", automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  return view;
}

void on_view_close(WebKitWebView*, gpointer window) { gtk_window_close(GTK_WINDOW(window)); }

// What the commands borrow from the toolkit. Lives until the process ends, like the bridge.
const NativeServices* native_services(GtkWindow* window) {
  auto* services = new NativeServices;
  services->toolkit_facts = toolkit_caption_facts;
  services->install_controls = [](void* target) { return install_controls(GTK_WINDOW(target)); };
  services->save_dialog = [window](const SaveDialogRequest& request) {
    return run_save_dialog(window, request);
  };
  services->framework = std::to_string(webkit_get_major_version()) + "." +
                        std::to_string(webkit_get_minor_version()) + "." +
                        std::to_string(webkit_get_micro_version()) + " (GTK " +
                        std::to_string(gtk_get_major_version()) + "." +
                        std::to_string(gtk_get_minor_version()) + "." +
                        std::to_string(gtk_get_micro_version()) + ")";
  return services;
}

// The one window and what it needs, made when this process becomes the application's primary
// instance. Kept for the whole run, like the context.
struct Instance {
  bool automation = false;
  GtkWindow* window = nullptr;
  Bridge* bridge = nullptr;
  // Links given before the page's document has loaded, when nothing there could take them.
  std::vector<std::string> held_links;
  bool page_loaded = false;
};

void hand_over(Instance* instance, std::string link) {
  if (instance->bridge && instance->page_loaded) {
    instance->bridge->deliver_link(link);
  } else {
    instance->held_links.push_back(std::move(link));
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* instance = static_cast<Instance*>(data);
  if (event == WEBKIT_LOAD_STARTED) instance->page_loaded = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  instance->page_loaded = true;
  std::vector<std::string> held;
  held.swap(instance->held_links);
  for (auto& link : held) hand_over(instance, std::move(link));
}

void on_startup(GApplication* application, gpointer data) {
  auto* instance = static_cast<Instance*>(data);
  // The toolkit's start, which the application has just completed, sets the class from the
  // name with its first letter capitalised; the class is the desktop identifier as it is.
  gdk_set_program_class(g_get_prgname());
  // Kept for the whole run and never freed: runtime commands may still be finishing on their
  // own threads when the window closes.
  Context* context = build_on_large_stack(instance->automation).release();
  start_note("context built");

  // Lives until the process ends: a sign-in still waiting when the window closes ends with it.
  static signin::PendingSignIn pending_sign_in;

  follow_system_theme();

  // Kept for the whole run, like the window.
  WebKitWebContext* web_context = create_web_context();
  register_page_scheme(web_context, &context->sources);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The application runs while its window is open, and ends when it closes.
  gtk_window_set_application(GTK_WINDOW(window), GTK_APPLICATION(application));
  gtk_widget_set_name(window, "main");
  gtk_window_set_title(GTK_WINDOW(window), "EvrinPellam");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (auto mark = context->page->serve("/mark.svg"); mark && mark->key == "mark.svg") {
    set_window_icon(GTK_WINDOW(window), mark->bytes);
  } else {
    set_window_icon(GTK_WINDOW(window), {});
  }

  GtkWidget* view = create_web_view(web_context, instance->automation);
  gtk_container_add(GTK_CONTAINER(window), view);
  keep_on_page_origin(WEBKIT_WEB_VIEW(view));
  allow_clipboard_for_page(WEBKIT_WEB_VIEW(view));
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  if (instance->automation) allow_automation(web_context, WEBKIT_WEB_VIEW(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), instance);

  // Like the context, the bridge serves answers until the very end of the process.
  instance->bridge = new Bridge(WEBKIT_WEB_VIEW(view), GTK_WINDOW(window), context->commands,
                                HostState{&pending_sign_in, window, native_services(GTK_WINDOW(window))});
  instance->window = GTK_WINDOW(window);
  add_open_task_action(application, instance->window, instance->bridge);

  // The frame is settled before the window is first shown, the same way the page settles its
  // caption, so the person never sees the desktop's caption over the page's. The start plan
  // then measures the frame the window will really have.
  if (platform::draws_own_caption(signin::get("titlebar"))) {
    install_controls_before_showing(GTK_WINDOW(window));
  } else {
    gtk_widget_realize(window);
  }
  apply_start_plan(GTK_WINDOW(window));
  report_page_start(WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kPageStart);
  gtk_widget_show_all(window);
  start_note("window shown");
  gtk_widget_grab_focus(view);
}

// Another start of the program, or the desktop, asks for the window: it comes to the front,
// also from minimised, on this workspace's terms.
void present(Instance* instance) {
  if (instance->window) gtk_window_present(instance->window);
}

void on_activate(GApplication*, gpointer data) { present(static_cast<Instance*>(data)); }

// The command line of this start, or of a later one handed over by the desktop's session bus.
// A later start's arguments were screened in its own process, but anything on the bus can
// send a command line, so they are screened again here.
int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  int argc = 0;
  std::unique_ptr<gchar*, decltype(&g_strfreev)> argv(
      g_application_command_line_get_arguments(line, &argc), &g_strfreev);
  const Launch launch = read_launch(argc, argv.get());
  if (!launch.accepted) {
    g_application_command_line_printerr(line, "%s", kRefusedArguments);
    return 2;
  }
  auto* instance = static_cast<Instance*>(data);
  present(instance);
  if (!launch.link.empty()) hand_over(instance, launch.link);
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  start_note("host started");
  // The toolkit picks its display backend once, when it starts.
  platform::prefer_server_side_decorations();
  // The desktop identifier names the window to the desktop (the Wayland app id, the X11 class),
  // which is how shells match it with its launcher; it must be set before the toolkit starts.
  const std::string identifier(signin::kAppIdentifier);
  g_set_prgname(identifier.c_str());

  if (!read_launch(argc, argv).accepted) {
    std::fputs(kRefusedArguments, stderr);
    return 2;
  }

  static Instance instance;
  instance.automation = automation_requested();
  // Likewise the toolkit and the engine read how to draw once, as they start.
  choose_software_drawing(instance.automation);

  // Only the display is opened here: a later start that finds the application running hands
  // over its command line and ends without the rest of the toolkit's start, which the
  // application's start-up completes in the one process that opens the window.
  if (!gdk_init_check(nullptr, nullptr)) {
    std::fputs("error while running EvrinPellam: no display could be opened; start it from a "
               "desktop session or under xvfb-run.\n",
               stderr);
    return 1;
  }
  // One application per person: a later start finds this one on the session bus, hands it its
  // command line and ends. Without a session bus the program runs alone, as a single start.
  // Kept registered for the whole process, so the rest of the host can reach it as the
  // default application.
  GtkApplication* application =
      gtk_application_new(identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_application_set_default(G_APPLICATION(application));
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), &instance);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &instance);
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &instance);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);

  if (instance.bridge && instance.bridge->busy()) {
    // A command still running (a sign-in waiting for the browser) ends with the process;
    // running the program's exit handlers under it could only fail it.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace host
