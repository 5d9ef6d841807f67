// The bridge's reading of a call from the page: whatever the page sends, deep or huge, the
// host answers with a call or a refusal and never recurses past the depth limit. Input:
//   byte 0: which nesting to repeat, and whether to wrap the text in a set_setting call;
//   byte 1: how many times, byte 2: shifted left by byte 2 mod 16 when that is 10 or less
//   (so up to 261,120 levels from a short input, while most inputs stay shallow and quick);
//   the rest: what lies innermost.
// A call is judged against the JSON library's own event reader, which keeps its depth on the
// heap and so measures even text that would end a recursive reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/host/src/commands/bridge_message.h"
#include "components/text/src/json_depth.h"
#include "fuzz/targets/check.h"

namespace {

using host::json;

// Counts levels as the parser reports them; never builds a value.
struct DepthOnly : nlohmann::json_sax<json> {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool open() {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

struct Nesting {
  std::string_view open, close;
};
constexpr Nesting kNestings[] = {
    {"[", "]"}, {"{\"a\":", "}"}, {"[\"]\\\"[\",", "]"}, {"[{\"k\":", "}]"}, {"[[", "]]"},
    {"{\"\\\\\":[", "]}"}, {"[0,", "]"}, {"{\"{\":{\"}\":", "}}"},
};

std::string build(const uint8_t* data, size_t size) {
  if (size < 3) return std::string(reinterpret_cast<const char*>(data), size);
  const Nesting& nesting = kNestings[data[0] % std::size(kNestings)];
  const bool wrapped = data[0] & 0x80;
  const unsigned shift = data[2] % 16;
  const std::size_t levels = std::size_t{data[1]} << (shift <= 10 ? shift : 0);
  const std::string_view inside(reinterpret_cast<const char*>(data + 3), size - 3);
  std::string text;
  text.reserve(levels * (nesting.open.size() + nesting.close.size()) + inside.size() + 64);
  if (wrapped) text += R"({"name":"set_setting","args":{"key":"ui.x","value":)";
  for (std::size_t i = 0; i < levels; ++i) text += nesting.open;
  text += inside;
  for (std::size_t i = 0; i < levels; ++i) text += nesting.close;
  if (wrapped) text += "}}";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = build(data, size);
  DepthOnly measure;
  const bool valid = json::sax_parse(text, &measure, json::input_format_t::json, /*strict=*/true);
  const bool within = measure.deepest <= host::kMessageDepthLimit;

  if (valid) FUZZ_CHECK(text::json_nesting_within(text, host::kMessageDepthLimit) == within);
  const auto read = host::read_message(text);
  if (const auto* refusal = std::get_if<std::string>(&read)) {
    FUZZ_CHECK(*refusal == host::kTooDeepCall || *refusal == host::kUnreadableCall);
    // A call that is JSON, an object and within the limit is never refused.
    if (valid && within) FUZZ_CHECK(!json::parse(text).is_object());
    if (valid && !within) FUZZ_CHECK(*refusal == host::kTooDeepCall);
    return 0;
  }
  const json& message = std::get<json>(read);
  FUZZ_CHECK(valid && within && message.is_object());
  // What the bridge does with a call it took: copies, compares and writes it back, all by
  // recursion, which the limit keeps shallow.
  const json copy = message;
  FUZZ_CHECK(copy == message);
  const std::string reply = host::reply_text(host::Outcome::answer(copy));
  FUZZ_CHECK(json::parse(reply)["value"] == message);
  return 0;
}
