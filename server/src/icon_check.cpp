#include "server/src/icon_check.h"

#include "server/src/util.h"

#include <cctype>

namespace suite {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool starts_with(std::string_view s, std::string_view head) {
  return s.substr(0, head.size()) == head;
}

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

// The value of the attribute starting at `at` (just after its '='), without quotes.
std::string attribute_value(const std::string& s, std::size_t at) {
  while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
  if (at >= s.size()) return {};
  if (s[at] == '"' || s[at] == '\'') {
    const auto end = s.find(s[at], at + 1);
    return s.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  }
  auto end = at;
  while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != '>') ++end;
  return s.substr(at, end - at);
}

// Only references inside the document itself are allowed.
bool local_reference(std::string_view value) {
  const std::string v = trim(value);
  return v.empty() || v[0] == '#';
}

}  // namespace

std::string icon_type_for(std::string_view filename) {
  const std::string n = lower(filename);
  if (ends_with(n, ".png")) return "image/png";
  if (ends_with(n, ".jpg") || ends_with(n, ".jpeg")) return "image/jpeg";
  if (ends_with(n, ".svg")) return "image/svg+xml";
  if (ends_with(n, ".webp")) return "image/webp";
  if (ends_with(n, ".gif")) return "image/gif";
  if (ends_with(n, ".ico")) return "image/x-icon";
  return {};
}

bool icon_bytes_match(std::string_view type, std::string_view b) {
  if (type == "image/png") return starts_with(b, "\x89PNG\r\n\x1a\n");
  if (type == "image/jpeg") return starts_with(b, "\xFF\xD8\xFF");
  if (type == "image/gif") return starts_with(b, "GIF87a") || starts_with(b, "GIF89a");
  if (type == "image/webp") return b.size() >= 12 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP";
  if (type == "image/x-icon") return starts_with(b, std::string_view("\0\0\1\0", 4));
  if (type == "image/svg+xml") return lower(b).find("<svg") != std::string::npos;
  return false;
}

std::string svg_problem(std::string_view svg) {
  // An entity declaration could smuggle in text that a plain search cannot see.
  const std::string s = lower(svg);
  if (s.find("<script") != std::string::npos)
    return "That SVG holds a script, which is not allowed in an icon.";
  if (s.find("<!entity") != std::string::npos || s.find("javascript:") != std::string::npos)
    return "That SVG holds code or hidden references, which are not allowed in an icon.";
  if (s.find("<foreignobject") != std::string::npos || s.find("<iframe") != std::string::npos ||
      s.find("<embed") != std::string::npos || s.find("<object") != std::string::npos ||
      s.find("@import") != std::string::npos || s.find("image-set(") != std::string::npos)
    return "That SVG refers to something outside itself, which is not allowed in an icon.";
  // A CSS escape could spell "@import" or "url(" so that no search finds it; icons need none.
  if (s.find('\\') != std::string::npos)
    return "That SVG holds escaped text, which is not allowed in an icon.";
  // Walk every tag: its element name, with any namespace prefix ("svg:script"), and its
  // attributes.
  std::size_t at = 0;
  while ((at = s.find('<', at)) != std::string::npos) {
    const auto end = s.find('>', at);
    const std::string tag = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::size_t n = tag.size() > 1 && tag[1] == '/' ? 2 : 1;
    const auto name_start = n;
    while (n < tag.size() && name_char(tag[n])) ++n;
    std::string element = tag.substr(name_start, n - name_start);
    if (const auto colon = element.rfind(':'); colon != std::string::npos) element.erase(0, colon + 1);
    if (element == "script" || element == "handler" || element == "listener")
      return "That SVG holds a script, which is not allowed in an icon.";
    if (element == "foreignobject" || element == "iframe" || element == "embed" || element == "object")
      return "That SVG refers to something outside itself, which is not allowed in an icon.";
    for (std::size_t i = 1; i < tag.size(); ++i) {
      if (!std::isspace(static_cast<unsigned char>(tag[i - 1])) || !name_char(tag[i])) continue;
      auto j = i;
      while (j < tag.size() && name_char(tag[j])) ++j;
      const std::string name = tag.substr(i, j - i);
      auto k = j;
      while (k < tag.size() && std::isspace(static_cast<unsigned char>(tag[k]))) ++k;
      if (k >= tag.size() || tag[k] != '=') continue;
      if (starts_with(name, "on"))
        return "That SVG holds an event handler, which is not allowed in an icon.";
      if ((name == "href" || ends_with(name, ":href") || name == "src") &&
          !local_reference(attribute_value(tag, k + 1)))
        return "That SVG refers to something outside itself, which is not allowed in an icon.";
      // An animation can set a link to any address after the check has looked at it.
      if (name == "attributename" && ends_with(trim(attribute_value(tag, k + 1)), "href"))
        return "That SVG refers to something outside itself, which is not allowed in an icon.";
      i = j;
    }
    if (end == std::string::npos) break;
    at = end;
  }
  // url(...) in styles and presentation attributes may only point inside the document.
  at = 0;
  while ((at = s.find("url(", at)) != std::string::npos) {
    auto v = at + 4;
    while (v < s.size() && (std::isspace(static_cast<unsigned char>(s[v])) || s[v] == '"' || s[v] == '\'')) ++v;
    if (v >= s.size() || s[v] != '#')
      return "That SVG refers to something outside itself, which is not allowed in an icon.";
    at = v;
  }
  return {};
}

}  // namespace suite
