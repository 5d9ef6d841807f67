#include "app/host/src/relay/answer.h"

#include <utility>
#include <vector>

#include "components/text/src/json_depth.h"
#include "components/text/src/text_bytes.h"

namespace host::relay {

namespace {

// Builds the value with its object members in the order they arrive, appending each one
// instead of looking its name up first: the library's own ordered parser searches every
// object for each new member, which turns a wide object into minutes of work. A name given
// twice stays twice, so the page's own JSON reader settles it exactly as it would have
// settled the server's text.
class InOrder {
 public:
  using json = nlohmann::ordered_json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return put(nullptr) != nullptr; }
  bool boolean(bool value) { return put(value) != nullptr; }
  bool number_integer(number_integer_t value) { return put(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return put(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return put(value) != nullptr; }
  bool string(string_t& value) { return put(std::move(value)) != nullptr; }
  bool binary(binary_t& value) { return put(json::binary(std::move(value))) != nullptr; }
  bool start_object(std::size_t) {
    open_.push_back(put(json::object()));
    return true;
  }
  bool key(string_t& name) {
    // ordered_map is a vector of members underneath; append to that directly.
    auto& members = static_cast<Members&>(open_.back()->get_ref<json::object_t&>());
    members.emplace_back(std::move(name), nullptr);
    member_ = &members.back().second;
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(put(json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) { return false; }

  json take() { return std::move(root_); }

 private:
  using Members = std::vector<std::pair<const string_t, json>>;

  // Places a value in the innermost open array or the member just named; gives where it went.
  json* put(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  json root_;
  std::vector<json*> open_;  // each is the last element of its parent, so stays in place
  json* member_ = nullptr;
};

}  // namespace

nlohmann::ordered_json decode_body(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  // A hostile or broken server could otherwise send some tens of kilobytes of brackets that
  // parse well but overflow the stack when the value is copied or written out for the page.
  if (text::json_nesting_within(bytes, kMaxBodyNesting)) {
    // The parser itself refuses strings that are not UTF-8, so a parsed value is always
    // safe to serialise again.
    InOrder builder;
    if (nlohmann::ordered_json::sax_parse(bytes, &builder)) return builder.take();
  }
  return nlohmann::ordered_json{{"detail", text::utf8_lossy(bytes)}};
}

nlohmann::ordered_json answer_record(long status, std::string_view body,
                                     const std::optional<std::string>& etag) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  // Room for all three members first: the members' vector copies (not moves) what it holds
  // when it grows, and the body can be a whole board.
  record.get_ref<nlohmann::ordered_json::object_t&>().reserve(3);
  record["status"] = status;
  record["body"] = decode_body(body);
  record["etag"] = etag ? nlohmann::ordered_json(*etag) : nlohmann::ordered_json(nullptr);
  return record;
}

}  // namespace host::relay
