#pragma once
// The bridge's command table: each name maps to its argument kinds, where it runs, and a
// plain function from converted arguments to an answer or a refusal sentence. Nothing here
// touches GTK, so every command can be tested on its own.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace signin {
struct PendingSignIn;
}

namespace host {

struct NativeServices;

// Ordered, so that records cross the bridge with their members in the order they are built.
using json = nlohmann::ordered_json;

enum class ArgKind { text, number, text_or_null, any_value, any_value_or_null };
enum class Runs { at_once, runtime };

// A command's result: one JSON answer, or one sentence for the person.
class Outcome {
 public:
  static Outcome answer(json value = nullptr) { return Outcome(true, std::move(value), {}); }
  static Outcome refuse(std::string sentence) { return Outcome(false, nullptr, std::move(sentence)); }
  // An answer already written out as JSON text (see written_answer in bridge_message.h):
  // value() is then null and written() holds the text.
  static Outcome answer_written(std::string json_text) {
    Outcome outcome(true, nullptr, {});
    outcome.written_ = std::move(json_text);
    return outcome;
  }
  bool ok() const { return ok_; }
  const json& value() const { return value_; }
  const std::string& refusal() const { return refusal_; }
  const std::optional<std::string>& written() const { return written_; }

 private:
  Outcome(bool ok, json value, std::string refusal)
      : ok_(ok), value_(std::move(value)), refusal_(std::move(refusal)) {}
  bool ok_;
  json value_;
  std::string refusal_;
  std::optional<std::string> written_;
};

// Arguments after conversion by the table: every declared member is present, with
// "no value" (a missing or null text-or-null / any-value-or-null) stored as JSON null.
class Args {
 public:
  explicit Args(json converted) : converted_(std::move(converted)) {}
  std::string text(std::string_view name) const { return at(name).get<std::string>(); }
  double number(std::string_view name) const { return at(name).get<double>(); }
  std::optional<std::string> text_or_null(std::string_view name) const {
    const json& v = at(name);
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
  }
  const json& value(std::string_view name) const { return at(name); }

 private:
  const json& at(std::string_view name) const { return converted_.at(std::string(name)); }
  json converted_;
};

// What a command receives besides its JSON arguments.
struct HostState {
  signin::PendingSignIn* pending_sign_in = nullptr;
  void* window = nullptr;  // the calling window (a GtkWindow*), for the caption commands
  const NativeServices* native = nullptr;  // the toolkit's services; nullptr without one
};

using Handler = std::function<Outcome(const Args&, HostState&)>;

struct Command {
  std::string name;
  std::vector<std::pair<std::string, ArgKind>> args;
  Runs runs = Runs::at_once;
  Handler handler;
  // Runtime commands that name the same lane run one at a time, in the order they were
  // called, whatever the number of workers; empty for none.
  std::string lane = {};
};

class CommandTable {
 public:
  void add(Command command);
  // Exact, case-sensitive lookup; nullptr for a command that does not exist.
  const Command* find(std::string_view name) const;
  // Checks the argument object by the command's table, in the listed order, without copying
  // anything: the first failure gives the refusal sentence naming the command and the member.
  static std::optional<std::string> check(const Command& command, const json& args);
  // Converts the argument object by the command's table (check() first). The rvalue form
  // moves the members out instead of copying them: a text argument can be tens of
  // megabytes.
  static std::variant<Args, std::string> convert(const Command& command, const json& args);
  static std::variant<Args, std::string> convert(const Command& command, json&& args);

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// Each area adds its own commands; add_all_commands builds the full table.
void add_all_commands(CommandTable& table);
void add_settings_commands(CommandTable& table);
void add_sign_in_commands(CommandTable& table);
void add_account_commands(CommandTable& table);
void add_relay_commands(CommandTable& table);
void add_cache_commands(CommandTable& table);
void add_save_commands(CommandTable& table);
void add_about_commands(CommandTable& table);
void add_window_commands(CommandTable& table);
void add_appearance_commands(CommandTable& table);
void add_notify_commands(CommandTable& table);

// Reads the local copy on a thread of its own, so the page's first pellam_cache_read (which
// comes once the engine has started and the page has booted) finds it read already. Changes
// nothing on disk; see cache::read_ahead_at.
void start_copy_read_ahead();

}  // namespace host
