/*
 * Checks how a command table looks up names and turns JSON arguments into the ones a command
 * declares. Conversions and name lookups run against a small fixture table, where each
 * parameterized row feeds one JSON text to one command. The result is a variant: Args when the
 * arguments fit, or a refusal string that must name the command and the member at fault. A
 * separate test fills a table through add_all_commands and compares its entries with a written-out
 * list. No handler is ever called, so no HostState is set up.
 */
#include "app/host/src/commands/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace host {
namespace {

// Commands shaped like the host's own; only their argument lists matter here.
CommandTable fixture_table() {
  CommandTable table;
  // The pairs keep the order they are written in, and the conversion rows depend on it: an empty
  // object given to set_setting must be refused over key, because key is declared before value.
  auto add = [&table](std::string name, std::vector<std::pair<std::string, ArgKind>> args) {
    table.add(Command{name, args, Runs::at_once, [](const Args&, HostState&) {
                        return Outcome::answer();
                      }});
  };
  add("set_setting", {{"key", ArgKind::text}, {"value", ArgKind::any_value}});
  add("pellam_cache_write", {{"text", ArgKind::text}, {"tag", ArgKind::text_or_null}});
  add("pellam_request", {{"method", ArgKind::text},
                         {"path", ArgKind::text},
                         {"body", ArgKind::any_value_or_null},
                         {"ifNoneMatch", ArgKind::text_or_null}});
  add("titlebar_set_max_button", {{"x", ArgKind::number},
                                  {"y", ArgKind::number},
                                  {"width", ArgKind::number},
                                  {"height", ArgKind::number}});
  // With nothing declared, a JSON null in place of the argument object is accepted and converts to
  // no arguments.
  add("about_info", {});
  return table;
}

// One conversion and its result. A row sets either expected or member: a non-null expected picks
// the success branch of the test, a null one the refusal branch, which hands member to a string
// search and so needs it non-null.
struct ConvertCase {
  // Becomes part of the test's name through the lambda that closes the instantiation, so it must
  // be unique and made of letters, digits and underscores.
  const char* label;
  const char* command;
  const char* args;      // JSON text of the argument object
  const char* expected;  // JSON of the converted arguments, or nullptr when refused
  const char* member;    // for a refusal: the member it must name
};

class Convert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Convert, ConvertsByKindOrRefusesNamingCommandAndMember) {
  const ConvertCase& c = GetParam();
  CommandTable table = fixture_table();
  const Command* command = table.find(c.command);
  // Stops the test here on a mistyped command name, since the pointer is dereferenced in the next
  // step.
  ASSERT_NE(command, nullptr);
  auto result = CommandTable::convert(*command, json::parse(c.args));
  if (c.expected) {
    // The streamed std::get runs only when the assertion fails, which is when the variant holds
    // the refusal; on a success it would throw.
    ASSERT_TRUE(std::holds_alternative<Args>(result)) << std::get<std::string>(result);
    const Args& args = std::get<Args>(result);
    json expected = json::parse(c.expected);
    // Just the members listed in expected are compared, so a row has to spell out the ones it
    // leaves out of args. In tag_missing_is_null, args has no tag, and listing it as null proves
    // that conversion filled it in.
    for (const auto& [member, value] : expected.items()) {
      EXPECT_EQ(args.value(member), value) << member;
    }
    // Nothing the command did not declare slips through.
    EXPECT_ANY_THROW(args.value("extra"));
  } else {
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    const std::string& refusal = std::get<std::string>(result);
    EXPECT_NE(refusal.find(c.command), std::string::npos) << refusal;
    // When the arguments are not an object at all, no single member is to blame, and the row looks
    // for the word "arguments" instead.
    EXPECT_NE(refusal.find(c.member), std::string::npos) << refusal;
  }
}

// The rows separate null from absence. A member of kind any_value takes an explicit null but is
// refused when missing, while text_or_null and any_value_or_null turn a missing member into null.
// Numbers are not read from other kinds: x given as the text "1" and y given as true are both
// refused.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Convert,
    ::testing::Values(
        ConvertCase{"value_null_is_a_value", "set_setting", R"({"key":"theme","value":null})",
                    R"({"key":"theme","value":null})", nullptr},
        ConvertCase{"value_missing", "set_setting", R"({"key":"theme"})", nullptr, "value"},
        ConvertCase{"key_null", "set_setting", R"({"key":null,"value":1})", nullptr, "key"},
        ConvertCase{"key_number", "set_setting", R"({"key":5,"value":1})", nullptr, "key"},
        // The first failing member in table order is the one named.
        ConvertCase{"first_failure_wins", "set_setting", R"({})", nullptr, "key"},
        ConvertCase{"tag_missing_is_null", "pellam_cache_write", R"({"text":"{}"})",
                    R"({"text":"{}","tag":null})", nullptr},
        ConvertCase{"text_missing", "pellam_cache_write", R"({"tag":"ab"})", nullptr, "text"},
        ConvertCase{"tag_wrong_kind", "pellam_cache_write", R"({"text":"x","tag":7})", nullptr,
                    "tag"},
        ConvertCase{"body_missing_is_null", "pellam_request",
                    R"({"method":"GET","path":"/boards","extra":1})",
                    R"({"method":"GET","path":"/boards","body":null,"ifNoneMatch":null})",
                    nullptr},
        ConvertCase{"body_any_value", "pellam_request",
                    R"({"method":"POST","path":"/x","body":[1,{"a":false}],"ifNoneMatch":"W/1"})",
                    R"({"method":"POST","path":"/x","body":[1,{"a":false}],"ifNoneMatch":"W/1"})",
                    nullptr},
        ConvertCase{"four_numbers", "titlebar_set_max_button",
                    R"({"x":1,"y":2.5,"width":30,"height":-4})",
                    R"({"x":1,"y":2.5,"width":30,"height":-4})", nullptr},
        ConvertCase{"one_number_missing", "titlebar_set_max_button",
                    R"({"x":1,"y":2,"width":30})", nullptr, "height"},
        ConvertCase{"number_as_text", "titlebar_set_max_button",
                    R"({"x":"1","y":2,"width":30,"height":4})", nullptr, "x"},
        ConvertCase{"number_as_bool", "titlebar_set_max_button",
                    R"({"x":1,"y":true,"width":30,"height":4})", nullptr, "y"},
        ConvertCase{"no_args_for_nothing", "about_info", R"(null)", R"({})", nullptr},
        ConvertCase{"args_not_an_object", "pellam_cache_write", R"(["x"])", nullptr,
                    "arguments"}),
    [](const auto& info) { return std::string(info.param.label); });

// The host's own table: each command the program answers, with its arguments in order and
// where it runs. A wrong kind or a runtime command run at once would pass every other test.
TEST(HostCommandTable, ArgumentsAndWhereEachRuns) {
  using K = ArgKind;
  constexpr auto now = Runs::at_once;
  constexpr auto later = Runs::runtime;
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, ArgKind>> args;
    Runs runs;
  };
  const Row rows[] = {
      {"get_setting", {{"key", K::text}}, now},
      {"set_setting", {{"key", K::text}, {"value", K::any_value}}, now},
      {"begin_sign_in", {}, later},
      {"await_sign_in", {{"state", K::text_or_null}}, later},
      {"cancel_sign_in", {}, now},
      {"open_in_browser", {{"url", K::text}}, now},
      {"account_exchange", {{"code", K::text}, {"verifier", K::text}}, later},
      {"account_whoami", {}, later},
      {"account_destinations", {}, later},
      {"account_sign_out", {}, later},
      {"account_signed_in", {}, now},
      {"pellam_request",
       {{"method", K::text}, {"path", K::text}, {"body", K::any_value_or_null},
        {"ifNoneMatch", K::text_or_null}},
       later},
      {"pellam_cache_tag", {}, now},
      {"pellam_cache_read", {}, later},
      {"pellam_cache_write", {{"text", K::text}, {"tag", K::text_or_null}}, later},
      {"pellam_cache_clear", {}, later},
  };
  CommandTable table;
  add_all_commands(table);
  for (const Row& row : rows) {
    const Command* command = table.find(row.name);
    ASSERT_NE(command, nullptr) << row.name;
    EXPECT_EQ(command->name, row.name);
    EXPECT_EQ(command->args, row.args) << row.name;
    EXPECT_EQ(command->runs, row.runs) << row.name;
    // An entry with no handler would still match on name, arguments and place, so its presence is
    // checked separately, without calling it.
    EXPECT_TRUE(command->handler) << row.name;
  }
  // Asked for by shared page modules, never answered by this host.
  EXPECT_EQ(table.find("package_managed"), nullptr);
}

// Lookup neither folds case nor trims, so one trailing space is enough to miss. A miss, the empty
// name included, gives a null pointer that callers must check before use.
TEST(CommandTableFind, NameIsExactAndCaseSensitive) {
  CommandTable table = fixture_table();
  EXPECT_NE(table.find("set_setting"), nullptr);
  EXPECT_EQ(table.find("Set_Setting"), nullptr);
  EXPECT_EQ(table.find("set_setting "), nullptr);
  EXPECT_EQ(table.find("package_managed"), nullptr);
  EXPECT_EQ(table.find(""), nullptr);
}

}  // namespace
}  // namespace host
