/*
 * Follows a page's call from its JSON text to the reply text, with most weight on how deeply a
 * call may nest. Small builders make texts of an exact depth, which are either given to the reader
 * alone or sent through the reader, the dispatcher and the settings commands. A text the reader
 * refuses never reaches the dispatcher; an accepted one is split into name and arguments, and its
 * outcome becomes the reply. The last test checks that an answer turned into text ahead of time
 * gives the same reply as one that was not.
 */
#include "app/host/src/commands/bridge_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/host/src/commands/dispatcher.h"
#include "app/host/tests/support/main_queue.h"
#include "app/host/tests/support/scratch_config_home.h"

namespace {

using host::json;
using host_test::MainQueue;
using host_test::ScratchConfigHome;

// Nests inside in the given number of arrays: arrays(2) gives [[0]]. With inside left at its
// default the result is valid JSON at any depth.
std::string arrays(std::size_t levels, std::string_view inside = "0") {
  return std::string(levels, '[') + std::string(inside) + std::string(levels, ']');
}

// Each level is an object with one member, so objects(2) gives {"a":{"a":1}}.
std::string objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
  return text + "1" + std::string(levels, '}');
}

// The value is pasted in as raw JSON, so a text must bring its own quotes and escapes.
std::string set_setting(const std::string& value) {
  return R"({"name":"set_setting","args":{"key":"ui.deep","value":)" + value + "}}";
}

// The message itself and its arguments take two levels.
constexpr std::size_t kRoom = host::kMessageDepthLimit - 2;

TEST(ReadMessage, RefusesTooDeepCallsBeforeParsingThem) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string_view> refusal;
  };
  // The array of 200,000 openings is both unfinished and too deep; expecting the depth refusal
  // shows that depth is judged before syntax. The limit rows meet exactly: kRoom arrays plus the
  // two outer objects make kMessageDepthLimit, and one more array is refused.
  const Case cases[] = {
      {"a set_setting value 100,000 arrays deep", set_setting(arrays(100'000)), host::kTooDeepCall},
      {"a pellam_request body 70,000 objects deep",
       R"({"name":"pellam_request","args":{"method":"POST","path":"pellam/x","body":)" +
           objects(70'000) + "}}",
       host::kTooDeepCall},
      {"an unfinished call that only opens", std::string(200'000, '['), host::kTooDeepCall},
      {"exactly at the limit", set_setting(arrays(kRoom)), std::nullopt},
      {"one past the limit", set_setting(arrays(kRoom + 1)), host::kTooDeepCall},
      {"brackets inside a text are text", set_setting("\"" + std::string(100'000, '[') + "\""),
       std::nullopt},
      {"a flat value of 8 MiB", set_setting("\"" + std::string(8 << 20, 'x') + "\""), std::nullopt},
      {"not JSON", "{\"name\":", host::kUnreadableCall},
      {"not an object", "[\"set_setting\"]", host::kUnreadableCall},
  };
  for (const Case& c : cases) {
    auto read = host::read_message(c.text);
    if (c.refusal) {
      ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.what;
      EXPECT_EQ(std::get<std::string>(read), *c.refusal) << c.what;
    } else {
      ASSERT_TRUE(std::holds_alternative<json>(read)) << c.what;
      // What the bridge does with an accepted call: keep it, copy its arguments, answer.
      json copy = std::get<json>(read);
      // Comparing, copying and writing out a JSON value all go down level by level, so a depth the
      // reader accepts must be one these steps can also bear.
      EXPECT_EQ(copy, std::get<json>(read)) << c.what;
      EXPECT_FALSE(host::reply_text(host::Outcome::answer(copy["args"])).empty()) << c.what;
    }
  }
}

// A call as the bridge takes it: read the text, dispatch by the real table, send the reply.
class BridgeCall : public ::testing::Test {
 protected:
  // The settings commands are added after the dispatcher is built but before any call is
  // dispatched.
  BridgeCall() : dispatcher_(table_, main_.poster()) { host::add_settings_commands(table_); }

  // Returns the reply text, or an empty text with a failed expectation if no reply came.
  std::string call(const std::string& text) {
    auto read = host::read_message(text);
    if (auto* refusal = std::get_if<std::string>(&read)) {
      return host::reply_text(host::Outcome::refuse(*refusal));
    }
    json message = std::get<json>(std::move(read));
    std::optional<std::string> reply;
    // The callback writes to a local by reference, so this function must not return before it has
    // run; the drain below does that waiting.
    dispatcher_.dispatch(message["name"].get<std::string>(), std::move(message["args"]),
                         host::HostState{}, [&](host::Outcome outcome) {
                           reply = host::reply_text(outcome);
                         });
    EXPECT_TRUE(main_.drain_until([&] { return reply.has_value(); }));
    return reply.value_or("");
  }

  // Members are built in this order and destroyed in reverse. The dispatcher is made from the
  // table and the main queue, so it must stay below both, and the scratch folder outlives them
  // all.
  ScratchConfigHome home_;
  host::CommandTable table_;
  MainQueue main_;
  host::Dispatcher dispatcher_;
};

TEST_F(BridgeCall, DeepValuesAreRefusedAndNothingIsWritten) {
  // Refused by the reader, so set_setting never runs and no settings file appears.
  EXPECT_EQ(call(set_setting(arrays(100'000))),
            R"({"ok":false,"error":"The call is nested too deeply to be read."})");
  EXPECT_FALSE(std::filesystem::exists(home_.settings_file()));
  // Deep enough to multiply the file, yet within what a call may carry: the settings refuse it.
  const std::string refused = call(set_setting(arrays(kRoom)));
  // This one passes the reader at exactly the limit and is refused further on. Only the start and
  // end are compared, which leaves the wording between them free.
  EXPECT_TRUE(refused.starts_with(R"({"ok":false,"error":")")) << refused;
  EXPECT_TRUE(refused.ends_with(R"(Nothing was changed."})")) << refused;
  EXPECT_FALSE(std::filesystem::exists(home_.settings_file()));
  // The host goes on answering.
  EXPECT_EQ(call(set_setting("{\"a\":[1,{\"b\":2}]}")), R"({"ok":true,"value":null})");
  // A second call reads the value back, showing that the nested setting was kept whole.
  EXPECT_EQ(call(R"({"name":"get_setting","args":{"key":"ui.deep"}})"),
            R"({"ok":true,"value":{"a":[1,{"b":2}]}})");
}

// An answer written out on the worker reaches the page as exactly the same text.
TEST(ReplyText, AWrittenAnswerGivesTheSameText) {
  const json cases[] = {
      nullptr,
      true,
      "a text with \"quotes\", a \\ and a line\nbreak",
      json::parse(R"({"status":200,"body":[{"b":1,"a":[1.5,null,"\u00e9"]}],"etag":"\"v1\""})"),
      json::array(),
      json::object(),
      std::string("not UTF-8: \xff\xfe"),  // replaced, not refused
  };
  for (const json& value : cases) {
    const host::Outcome plain = host::Outcome::answer(value);
    const host::Outcome written = host::written_answer(host::Outcome::answer(value));
    // The answer now lives in written() as text, and value() is left null, so code that needs the
    // value must take it before this step.
    EXPECT_TRUE(written.value().is_null());
    ASSERT_TRUE(written.written().has_value());
    EXPECT_EQ(host::reply_text(written), host::reply_text(plain));
    // The replace handler is for the failure message itself: by default dump throws on bytes that
    // are not UTF-8, as in the last case.
    EXPECT_EQ(json::parse(host::reply_text(written), nullptr, false)["ok"], true) << value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  // A refusal has no value to write out and must come through with its text unchanged.
  const host::Outcome refused = host::written_answer(host::Outcome::refuse("No."));
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(host::reply_text(refused), R"({"ok":false,"error":"No."})");
}

}  // namespace
