#pragma once
// The page's notices as desktop notifications, sent through the running application's own
// notification support (GNotification), which finds the desktop's notification service and
// activates the application's "open-task" action when the person activates one.
#include <cstddef>
#include <string>
#include <variant>

#include "app/host/src/commands/command_table.h"

namespace host {

// A bubble shows a line of title and a few of body; anything longer is a fault of the caller.
constexpr std::size_t kNoticeTitleChars = 200;
constexpr std::size_t kNoticeBodyChars = 1000;
constexpr std::size_t kNoticeIdBytes = 128;

// The application action a notice activates, with the board and task ids as its "(ss)" target.
constexpr const char* kOpenTaskAction = "open-task";

struct Notice {
  std::string title;
  std::string body;
  std::string board_id;
  std::string task_id;
};

// Checks a notice's texts and makes them safe to show: some notification services read
// markup in what they show, so the two angle brackets become look-alike quotation marks and a
// task's title can never become a link or an image. The refusal sentence on failure.
std::variant<Notice, std::string> read_notice(std::string title, std::string body, std::string board_id,
                                              std::string task_id);

}  // namespace host
