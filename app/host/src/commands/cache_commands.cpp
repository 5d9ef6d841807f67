#include <mutex>

#include "app/host/src/cache/local_copy.h"
#include "app/host/src/cache/sign_in_tag.h"
#include "app/host/src/commands/command_table.h"

namespace host {

namespace {

// Reading, writing and clearing the copy run off the main thread (a large copy takes a second
// or more) but one at a time: each of them first removes a leftover part file, so a read
// beside a write could delete the write's part file before it is renamed into place. They
// share one lane, so the dispatcher also runs them in the order the page called them: a
// clear at sign-out is never overtaken by a save sent before it.
constexpr const char* kCopyLane = "local copy";

std::mutex& copy_lane() {
  static std::mutex lane;
  return lane;
}

Outcome null_or_refusal(const std::optional<std::string>& refusal) {
  return refusal ? Outcome::refuse(*refusal) : Outcome::answer();
}

}  // namespace

void add_cache_commands(CommandTable& table) {
  table.add({"pellam_cache_tag", {}, Runs::at_once, [](const Args&, HostState&) {
               const std::optional<std::string> tag = cache::current_tag();
               return Outcome::answer(tag ? json(*tag) : json(nullptr));
             }});
  table.add({"pellam_cache_read", {}, Runs::runtime, [](const Args&, HostState&) {
               const std::lock_guard<std::mutex> one_at_a_time(copy_lane());
               cache::Result<std::string> read = cache::read_copy();
               if (!read.ok()) return Outcome::refuse(std::move(read.refusal));
               return Outcome::answer(read.value ? json(std::move(*read.value)) : json(nullptr));
             },
             kCopyLane});
  table.add({"pellam_cache_write",
             {{"text", ArgKind::text}, {"tag", ArgKind::text_or_null}},
             Runs::runtime,
             [](const Args& args, HostState&) {
               const std::lock_guard<std::mutex> one_at_a_time(copy_lane());
               return null_or_refusal(
                   cache::write_copy(args.value("text").get_ref<const std::string&>(),
                                     args.text_or_null("tag")));
             },
             kCopyLane});
  table.add({"pellam_cache_clear", {}, Runs::runtime, [](const Args&, HostState&) {
               const std::lock_guard<std::mutex> one_at_a_time(copy_lane());
               return null_or_refusal(cache::clear_copy());
             },
             kCopyLane});
}

}  // namespace host
