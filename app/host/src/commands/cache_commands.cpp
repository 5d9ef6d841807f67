#include <mutex>
#include <thread>
#include <utility>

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

// The copy read while the engine starts, for the page's first read; held under the lane.
// `settled` is set by the first command of the lane, after which a late read-ahead keeps
// nothing: the page has had its read, and the text would only be held for nobody.
struct ReadAheadSlot {
  std::optional<cache::ReadAhead> copy;
  bool settled = false;
};
ReadAheadSlot& read_ahead_slot() {
  static ReadAheadSlot slot;
  return slot;
}

// Under the lane: what the read-ahead left, and no read-ahead from now on.
std::optional<cache::ReadAhead> take_read_ahead() {
  ReadAheadSlot& slot = read_ahead_slot();
  slot.settled = true;
  return std::exchange(slot.copy, std::nullopt);
}

}  // namespace

void start_copy_read_ahead() {
  // Its own thread rather than a worker of the dispatcher, which the page has not called yet.
  std::thread([] {
    const std::lock_guard<std::mutex> one_at_a_time(copy_lane());
    if (read_ahead_slot().settled) return;
    read_ahead_slot().copy = cache::read_ahead();
  }).detach();
}

void add_cache_commands(CommandTable& table) {
  table.add({"pellam_cache_tag", {}, Runs::at_once, [](const Args&, HostState&) {
               const std::optional<std::string> tag = cache::current_tag();
               return Outcome::answer(tag ? json(*tag) : json(nullptr));
             }});
  table.add({"pellam_cache_read", {}, Runs::runtime, [](const Args&, HostState&) {
               const std::lock_guard<std::mutex> one_at_a_time(copy_lane());
               cache::Result<std::string> read = cache::read_copy(take_read_ahead());
               if (!read.ok()) return Outcome::refuse(std::move(read.refusal));
               return Outcome::answer(read.value ? json(std::move(*read.value)) : json(nullptr));
             },
             kCopyLane});
  table.add({"pellam_cache_write",
             {{"text", ArgKind::text}, {"tag", ArgKind::text_or_null}},
             Runs::runtime,
             [](const Args& args, HostState&) {
               const std::lock_guard<std::mutex> one_at_a_time(copy_lane());
               take_read_ahead();
               return null_or_refusal(
                   cache::write_copy(args.value("text").get_ref<const std::string&>(),
                                     args.text_or_null("tag")));
             },
             kCopyLane});
  table.add({"pellam_cache_clear", {}, Runs::runtime, [](const Args&, HostState&) {
               const std::lock_guard<std::mutex> one_at_a_time(copy_lane());
               take_read_ahead();
               return null_or_refusal(cache::clear_copy());
             },
             kCopyLane});
}

}  // namespace host
