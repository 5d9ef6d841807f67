#include "app/host/src/cache/local_copy.h"
#include "app/host/src/cache/sign_in_tag.h"
#include "app/host/src/commands/command_table.h"

namespace host {

namespace {

Outcome null_or_refusal(const std::optional<std::string>& refusal) {
  return refusal ? Outcome::refuse(*refusal) : Outcome::answer();
}

}  // namespace

void add_cache_commands(CommandTable& table) {
  table.add({"pellam_cache_tag", {}, Runs::at_once, [](const Args&, HostState&) {
               const std::optional<std::string> tag = cache::current_tag();
               return Outcome::answer(tag ? json(*tag) : json(nullptr));
             }});
  table.add({"pellam_cache_read", {}, Runs::at_once, [](const Args&, HostState&) {
               cache::Result<std::string> read = cache::read_copy();
               if (!read.ok()) return Outcome::refuse(std::move(read.refusal));
               return Outcome::answer(read.value ? json(std::move(*read.value)) : json(nullptr));
             }});
  table.add({"pellam_cache_write",
             {{"text", ArgKind::text}, {"tag", ArgKind::text_or_null}},
             Runs::at_once,
             [](const Args& args, HostState&) {
               return null_or_refusal(
                   cache::write_copy(args.value("text").get_ref<const std::string&>(),
                                     args.text_or_null("tag")));
             }});
  table.add({"pellam_cache_clear", {}, Runs::at_once, [](const Args&, HostState&) {
               return null_or_refusal(cache::clear_copy());
             }});
}

}  // namespace host
