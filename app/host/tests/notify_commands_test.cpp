// The notify command's checks of what the page hands it, its refusal where the window has no
// running application to send through, and what reaches a notification service on a private
// session bus through a running application (with a stand-in service of the test's own).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "app/host/src/commands/command_table.h"
#include "app/host/src/commands/notify_commands.h"
#include "app/host/tests/support/command_call.h"
#include "app/host/src/window/glib_ptr.h"

namespace host {
namespace {

// One row of the table: the four texts as the page would send them, then the expected result. The
// inputs are std::string so that a row can carry a computed length or a NUL byte. The expectations
// are pointers, and nullptr marks the side that does not apply to the row.
struct NoticeCase {
  const char* name;
  std::string title, body, board, task;
  const char* refusal;         // nullptr: accepted
  const char* shown_title;     // when accepted: the title as shown
  const char* shown_body;      // and the body
};

TEST(ReadNotice, ChecksAndCleansWhatThePageSends) {
  // The length comes from the header's constant, so these rows stay exactly on the limit if it
  // changes: this title is accepted, and the same title with one more character is refused.
  const std::string long_title(kNoticeTitleChars, 'x');
  // 200 two-byte characters: counted as characters, not bytes.
  std::string accented;
  // The result is twice as many bytes as characters, so a limit applied to bytes would refuse the
  // row that uses it.
  for (std::size_t i = 0; i < kNoticeTitleChars; ++i) accented += "\xC3\xA9";
  // Some rows keep c_str() pointers into long_title and accented, so both must outlive the table
  // unchanged. Literals such as "\xB9" "a href" are split because a hex escape takes in every hex
  // digit after it, and the a would become part of the byte. The task id with a control gives its
  // length, 3, because a plain literal would end at the NUL.
  const NoticeCase cases[] = {
      {"plain", "Ship the brochure", "Blocked \xC2\xB7 Autumn launch", "b1", "t1", nullptr, "Ship the brochure",
       "Blocked \xC2\xB7 Autumn launch"},
      {"grouped, lines kept", "3 tasks need attention", "Blocked: a\nFailed: b", "", "", nullptr,
       "3 tasks need attention", "Blocked: a\nFailed: b"},
      // A service that reads markup would make a link or an image of these.
      {"markup made plain", "<a href=\"x\">Ship</a>", "<img src=\"file:///etc/passwd\"> & more", "b1", "t1", nullptr,
       "\xE2\x80\xB9" "a href=\"x\"\xE2\x80\xBAShip\xE2\x80\xB9/a\xE2\x80\xBA",
       "\xE2\x80\xB9img src=\"file:///etc/passwd\"\xE2\x80\xBA & more"},
      {"title at its limit", long_title, "", "b1", "t1", nullptr, long_title.c_str(), ""},
      {"accented title at its limit", accented, "", "b1", "t1", nullptr, accented.c_str(), ""},
      {"no title", "  \t", "body", "b1", "t1", "A notification needs a title. Nothing was shown.", nullptr, nullptr},
      {"title too long", long_title + "x", "", "b1", "t1", "The notification's title is too long. Nothing was shown.",
       nullptr, nullptr},
      {"body too long", "T", std::string(kNoticeBodyChars + 1, 'b'), "b1", "t1",
       "The notification's text is too long. Nothing was shown.", nullptr, nullptr},
      {"line break in the title", "Ship\nit", "", "b1", "t1",
       "The notification holds characters that cannot be shown. Nothing was shown.", nullptr, nullptr},
      {"escape in the body", "T", "a\x1b[31m", "b1", "t1",
       "The notification holds characters that cannot be shown. Nothing was shown.", nullptr, nullptr},
      {"carriage return in the body", "T", "a\r\nb", "b1", "t1",
       "The notification holds characters that cannot be shown. Nothing was shown.", nullptr, nullptr},
      {"board id too long", "T", "", std::string(kNoticeIdBytes + 1, '1'), "t1",
       "The notification names a board or task that is not valid. Nothing was shown.", nullptr, nullptr},
      {"task id with a control", "T", "", "b1", std::string("t\0" "1", 3),
       "The notification names a board or task that is not valid. Nothing was shown.", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto read = read_notice(c.title, c.body, c.board, c.task);
    // A refusal row has null shown texts, so it must leave the loop before the comparisons further
    // down. The assertion comes ahead of std::get, which throws when the variant holds the other
    // alternative.
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
      EXPECT_EQ(std::get<std::string>(read), c.refusal) << c.name;
      continue;
    }
    // The streamed refusal is read only when the assertion fails, which is when the variant holds
    // text in place of a Notice.
    ASSERT_TRUE(std::holds_alternative<Notice>(read)) << c.name << ": " << std::get<std::string>(read);
    const Notice& notice = std::get<Notice>(read);
    EXPECT_EQ(notice.title, c.shown_title) << c.name;
    EXPECT_EQ(notice.body, c.shown_body) << c.name;
    // Ids come back as they were sent, and the grouped row shows that empty ones are accepted.
    EXPECT_EQ(notice.board_id, c.board) << c.name;
    EXPECT_EQ(notice.task_id, c.task) << c.name;
  }
}

TEST(NotifyCommand, TakesTextsOnlyAndNeedsARunningApplication) {
  CommandTable table;
  add_all_commands(table);
  HostState state;
  // A request that passes the checks; each copy below spoils one field, so a refusal can be put
  // down to that field.
  const json good = {{"title", "Ship"}, {"body", "Blocked"}, {"boardId", "b1"}, {"taskId", "t1"}};
  // No application in a unit test: the checks pass and the send is refused in the page's words.
  Outcome outcome = host_test::call_command(table, "notify", good, state);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.refusal(), "Notifications are not available in this window. Nothing was shown.");

  // A JSON number is refused, not turned into the text "7". Here and for the missing field only
  // the refusal counts, not its wording.
  json numeric = good;
  numeric["taskId"] = 7;
  EXPECT_FALSE(host_test::call_command(table, "notify", numeric, state).ok());
  json missing = good;
  missing.erase("boardId");
  EXPECT_FALSE(host_test::call_command(table, "notify", missing, state).ok());
  // There is still no application, yet the answer is about the title: the texts are checked before
  // the application is looked for.
  json bad = good;
  bad["title"] = "";
  EXPECT_EQ(host_test::call_command(table, "notify", bad, state).refusal(),
            "A notification needs a title. Nothing was shown.");
}

// What the stand-in service was asked, call by call.
struct Shown {
  std::string summary, body;
  // A flat list in which, by the notification specification, action keys and their labels
  // alternate.
  std::vector<std::string> actions;
  // Stays empty when the call carries no such hint.
  std::string desktop_entry;
};

// GDBus checks incoming calls and the replies against these signatures, so the argument types and
// their order must agree with the formats used in on_service_call.
const char kServiceXml[] = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

void on_service_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* shown = static_cast<std::vector<Shown>*>(data);
  if (g_strcmp0(method, "Notify") == 0) {
    Shown entry;
    guint32 replaces = 0;
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 timeout = 0;
    // The & strings are borrowed from parameters and are copied into entry below. The actions
    // iterator and the hints are the caller's to release, hence the free and the unref.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                  &hints, &timeout);
    entry.summary = summary;
    entry.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_loop(actions, "&s", &action)) entry.actions.emplace_back(action);
    g_variant_iter_free(actions);
    const gchar* desktop = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &desktop)) entry.desktop_entry = desktop;
    g_variant_unref(hints);
    // Stored before the reply, so the id returned is the new size: the first notice gets 1 and the
    // second 2. The test later activates a notice by that id.
    shown->push_back(entry);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", guint32(shown->size())));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* capabilities[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "tests", "1", "1.2"));
  } else {
    // Of the methods declared in the XML only CloseNotification gets here. It has no out
    // arguments, so an empty reply fits its signature.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Runs the main loop until `done` holds or ten seconds pass.
template <typename Done>
bool spin_until(Done done) {
  bool late = false;
  // Besides setting the limit, the timer wakes the blocking iteration below, which could otherwise
  // wait forever when no other event comes.
  guint timer = g_timeout_add_seconds(10, [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &late);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  // The timer holds a pointer to the local late, so it must not outlive this call. Once it has
  // fired it has already removed itself, and removing it again would be an error.
  if (!late) g_source_remove(timer);
  // Asked once more, because the condition may have come true in the same iteration that ran the
  // timer.
  return done();
}

// The application's open-task action as the window adds it, recording where it was sent.
void on_open(GSimpleAction*, GVariant* target, gpointer opened) {
  const gchar* board = nullptr;
  const gchar* task = nullptr;
  g_variant_get(target, "(&s&s)", &board, &task);
  // Both strings are borrowed from the target, so they are copied, joined as in "b1/t1".
  static_cast<std::vector<std::string>*>(opened)->push_back(std::string(board) + "/" + task);
}

class NotifyThroughAService : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Also points the session bus address in the environment at this daemon, which is how the
    // application finds it. It must come before anything in the process opens the shared session
    // connection.
    g_test_dbus_up(bus_);
    // The service has a connection of its own, as a desktop's would.
    GErrorPtr error;
    GError* raw = nullptr;
    service_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    error.reset(raw);
    ASSERT_TRUE(service_) << (error ? error->message : "");
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServiceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_service_call, nullptr, nullptr, {}};
    // Registered before the name is claimed, so whoever sees the name finds the object behind it.
    // The connection takes its own reference to the interface description, which lets the node be
    // released right after.
    g_dbus_connection_register_object(service_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                      &shown_, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    bool owned = false;
    // Ownership is reported through the main loop, so the set-up spins until the callback has run;
    // a notice sent earlier might find no service under the name.
    owner_ = g_bus_own_name_on_connection(service_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; }, nullptr,
        &owned, nullptr);
    ASSERT_TRUE(spin_until([&] { return owned; }));

    application_ = g_application_new("org.evrinoffice.pellam.notifytest", G_APPLICATION_NON_UNIQUE);
    // The parameter type has to match the target a notification carries: board first, then task,
    // the order on_open unpacks.
    GSimpleAction* open = g_simple_action_new(kOpenTaskAction, G_VARIANT_TYPE("(ss)"));
    g_signal_connect(open, "activate", G_CALLBACK(on_open), &opened_);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(open));
    g_object_unref(open);
    // GApplication sends notifications only once registered, and registering is also what connects
    // it to the session bus.
    ASSERT_TRUE(g_application_register(application_, nullptr, nullptr));
    g_application_set_default(application_);
    add_all_commands(table_);
  }
  void TearDown() override {
    // The default application is global to the process, so it is cleared for other tests here,
    // such as the one that expects none. googletest runs TearDown even after a failed assertion in
    // SetUp, hence the null checks below.
    g_application_set_default(nullptr);
    if (application_) g_object_unref(application_);
    if (owner_) g_bus_unown_name(owner_);
    if (service_) g_object_unref(service_);
    // The application's notification support keeps the shared session connection to the end of
    // the process, and taking the bus down under it fails in GLib; the bus's watcher ends the
    // private daemon when this process ends.
  }
  Outcome notify(const char* title, const char* body, const char* board, const char* task) {
    return host_test::call_command(table_, "notify",
                                   {{"title", title}, {"body", body}, {"boardId", board}, {"taskId", task}}, state_);
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* service_ = nullptr;
  guint owner_ = 0;
  GApplication* application_ = nullptr;
  CommandTable table_;
  HostState state_;
  // Filled by on_service_call in order of arrival, so the notice at index i has the id i + 1.
  std::vector<Shown> shown_;
  std::vector<std::string> opened_;
};

TEST_F(NotifyThroughAService, ShowsTheNoticesWithMarkupMadePlainAndActivationOpensTheTask) {
  Outcome first = notify("<b>Ship</b> the brochure", "Blocked \xC2\xB7 Autumn launch", "b1", "t1");
  ASSERT_TRUE(first.ok()) << first.refusal();
  Outcome second = notify("2 tasks need attention", "Blocked: a\nFailed: b", "", "");
  ASSERT_TRUE(second.ok()) << second.refusal();
  // Waits for both, since the handler records a call only while the loop runs.
  ASSERT_TRUE(spin_until([&] { return shown_.size() == 2; })) << shown_.size();

  EXPECT_EQ(shown_[0].summary, "\xE2\x80\xB9" "b\xE2\x80\xBAShip\xE2\x80\xB9/b\xE2\x80\xBA the brochure");
  EXPECT_EQ(shown_[0].body, "Blocked \xC2\xB7 Autumn launch");
  // The hint carries the application's id, as given to g_application_new in SetUp.
  EXPECT_EQ(shown_[0].desktop_entry, "org.evrinoffice.pellam.notifytest");
  // By the specification "default" is the key for a click on the notification itself; without it
  // the service would have no such action to report.
  EXPECT_NE(std::find(shown_[0].actions.begin(), shown_[0].actions.end(), "default"), shown_[0].actions.end());
  EXPECT_EQ(shown_[1].summary, "2 tasks need attention");
  EXPECT_EQ(shown_[1].body, "Blocked: a\nFailed: b");

  // The person clicks the first: the application's action gets its board and task.
  g_dbus_connection_emit_signal(service_, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", "ActionInvoked",
                                g_variant_new("(us)", 1u, "default"), nullptr);
  // The signal above names id 1, the first notice, and has to cross the bus and the application's
  // own handling before on_open runs.
  ASSERT_TRUE(spin_until([&] { return !opened_.empty(); }));
  // One entry exactly: the action ran once, with the first notice's target, although another
  // notice was sent after it.
  EXPECT_EQ(opened_, std::vector<std::string>{"b1/t1"});
}

}  // namespace
}  // namespace host
