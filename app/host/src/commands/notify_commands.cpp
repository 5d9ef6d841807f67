/*
 * Turns a page's notice into a desktop notification. The command's handler passes the raw texts to
 * read_notice, which either refuses with a sentence or gives a Notice whose title and body have
 * had their angle brackets replaced. Only such a Notice reaches GNotification, and only when the
 * default application is registered and has a session bus connection. The two ids travel along as
 * the target of the notification's default action, so activating it can name the board and task.
 */
#include "app/host/src/commands/notify_commands.h"

#include <gio/gio.h>

#include <string_view>
#include <utility>

#include "app/host/src/window/glib_ptr.h"
#include "components/text/src/text_bytes.h"

namespace host {
namespace {

constexpr const char* kNothingShown = " Nothing was shown.";

// Counts code points rather than bytes by skipping UTF-8 continuation bytes, whose top two bits
// are 10. For example "é" is C3 A9: C3 masks to C0 and counts, A9 masks to 80 and does not, giving
// 1.
std::size_t characters(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// U+2039 and U+203A, single angle quotation marks.
std::string without_markup(std::string_view text) {
  std::string out;
  // Only a lower bound, since each replaced bracket grows from one byte to three.
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      out += "\xE2\x80\xB9";
    } else if (c == '>') {
      out += "\xE2\x80\xBA";
    } else {
      out += c;
    }
  }
  return out;
}

// A body may break into lines (a grouped notice lists its tasks); nothing else may control.
bool body_has_control(std::string_view body) {
  std::size_t start = 0;
  // The test includes equality so that an empty body, or the empty line after a final newline,
  // gets a pass of its own; substr at exactly size() is still valid. With "a\n" start goes 0, 2, 3
  // and the loop ends.
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    if (text::has_control_character(body.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool valid_id(std::string_view id) {
  return id.size() <= kNoticeIdBytes && !text::has_control_character(id);
}

std::string refusal(const char* what) { return std::string(what) + kNothingShown; }

}  // namespace

std::variant<Notice, std::string> read_notice(std::string title, std::string body, std::string board_id,
                                              std::string task_id) {
  if (text::trim_ascii_space(title).empty()) return refusal("A notification needs a title.");
  // The limits are checked before the brackets are replaced, which is sound because one character
  // becomes exactly one other and the count stays the same.
  if (characters(title) > kNoticeTitleChars) return refusal("The notification's title is too long.");
  if (characters(body) > kNoticeBodyChars) return refusal("The notification's text is too long.");
  if (text::has_control_character(title) || body_has_control(body)) {
    return refusal("The notification holds characters that cannot be shown.");
  }
  // Ids are limited in bytes, and an empty id passes the length test.
  if (!valid_id(board_id) || !valid_id(task_id)) {
    return refusal("The notification names a board or task that is not valid.");
  }
  return Notice{without_markup(title), without_markup(body), std::move(board_id), std::move(task_id)};
}

void add_notify_commands(CommandTable& table) {
  table.add({"notify",
             {{"title", ArgKind::text}, {"body", ArgKind::text}, {"boardId", ArgKind::text},
              {"taskId", ArgKind::text}},
             Runs::at_once, [](const Args& args, HostState&) {
               auto read = read_notice(args.text("title"), args.text("body"), args.text("boardId"),
                                       args.text("taskId"));
               if (auto* refused = std::get_if<std::string>(&read)) return Outcome::refuse(*refused);
               const Notice& notice = std::get<Notice>(read);
               GApplication* application = g_application_get_default();
               // Without the session bus (a program running alone) there is no service to reach.
               if (!application || !g_application_get_is_registered(application) ||
                   !g_application_get_dbus_connection(application)) {
                 return Outcome::refuse(refusal("Notifications are not available in this window."));
               }
               GObjectPtr<GNotification> notification(g_notification_new(notice.title.c_str()));
               if (!notice.body.empty()) g_notification_set_body(notification.get(), notice.body.c_str());
               const std::string action = std::string("app.") + kOpenTaskAction;
               // g_variant_new returns a floating reference that the notification takes over, so
               // nothing here has to release it.
               g_notification_set_default_action_and_target_value(
                   notification.get(), action.c_str(),
                   g_variant_new("(ss)", notice.board_id.c_str(), notice.task_id.c_str()));
               // Each notice stands on its own: a later one must not replace one still shown.
               static unsigned sent = 0;
               // At once commands run on the dispatching thread, so the plain counter needs no
               // lock. The first notice gets "needs-you-1", the next "needs-you-2".
               const std::string id = "needs-you-" + std::to_string(++sent);
               g_application_send_notification(application, id.c_str(), notification.get());
               return Outcome::answer();
             }});
}

}  // namespace host
