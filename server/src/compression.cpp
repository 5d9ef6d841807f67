#include "server/src/compression.h"

#include "server/src/util.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace suite {
namespace {

// Brotli at this quality compresses JSON about as well as gzip's default, many times faster
// than its slowest setting.
constexpr int BROTLI_QUALITY = 4;
constexpr int BROTLI_WINDOW = 20;
constexpr int GZIP_LEVEL = 5;
// Below this a body fits in one packet anyway.
constexpr std::size_t SMALLEST_COMPRESSED = 1024;

// The q value of one Accept-Encoding member ("gzip;q=0.5"); 1 when none is given.
double quality_of(std::string_view params) {
  std::size_t at = 0;
  while (at < params.size()) {
    auto end = params.find(';', at);
    if (end == std::string_view::npos) end = params.size();
    const std::string p = lower(trim(params.substr(at, end - at)));
    if (p.rfind("q=", 0) == 0) {
      try {
        return std::stod(p.substr(2));
      } catch (const std::exception&) {
        return 0;  // a value that cannot be read does not accept the coding
      }
    }
    at = end + 1;
  }
  return 1;
}

}  // namespace

std::string pick_encoding(std::string_view accept) {
  double br = -1, gzip = -1, any = -1;
  std::size_t at = 0;
  while (at < accept.size()) {
    auto end = accept.find(',', at);
    if (end == std::string_view::npos) end = accept.size();
    const std::string_view member = accept.substr(at, end - at);
    const auto semi = member.find(';');
    const std::string coding = lower(trim(member.substr(0, semi)));
    const double q = semi == std::string_view::npos ? 1 : quality_of(member.substr(semi + 1));
    if (coding == "br") br = q;
    else if (coding == "gzip" || coding == "x-gzip") gzip = q;
    else if (coding == "*") any = q;
    at = end + 1;
  }
  // A coding not named is accepted through "*" when that is given.
  if (br < 0) br = any;
  if (gzip < 0) gzip = any;
  if (br > 0 && br >= gzip) return "br";
  if (gzip > 0) return "gzip";
  if (br > 0) return "br";
  return "";
}

bool compressible_type(std::string_view content_type) {
  const std::string type = lower(trim(content_type.substr(0, content_type.find(';'))));
  return type.rfind("text/", 0) == 0 || type == "application/json" ||
         type == "application/manifest+json" || type == "application/javascript" ||
         type == "application/xml" || type == "image/svg+xml";
}

std::optional<std::string> brotli_encode(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (out.empty() ||
      !BrotliEncoderCompress(BROTLI_QUALITY, BROTLI_WINDOW, BROTLI_MODE_TEXT, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<std::string> gzip_encode(std::string_view bytes) {
  z_stream z{};
  // 16 added to the window bits asks zlib for a gzip wrapper rather than a zlib one.
  if (deflateInit2(&z, GZIP_LEVEL, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto size = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(size);
  return out;
}

void finish_answer(const httplib::Request& req, httplib::Response& res) {
  if (res.body.empty()) return;
  const std::string type = res.get_header_value("Content-Type");
  // A body that comes encoded already is sent as it is.
  const bool encoded = res.has_header("Content-Encoding");
  auto body = std::make_shared<const std::string>(std::move(res.body));
  res.body.clear();
  send_shared(req, res, body, type, [&](const std::string& coding) -> std::shared_ptr<const std::string> {
    if (encoded) return nullptr;
    auto packed = coding == "br" ? brotli_encode(*body) : gzip_encode(*body);
    if (!packed || packed->size() >= body->size()) return nullptr;
    return std::make_shared<const std::string>(std::move(*packed));
  });
}

void send_shared(const httplib::Request& req, httplib::Response& res,
                 std::shared_ptr<const std::string> body, const std::string& type,
                 const Packer& packed) {
  std::string coding;
  if (compressible_type(type)) {
    res.set_header("Vary", "Accept-Encoding");
    if (body->size() >= SMALLEST_COMPRESSED && !res.has_header("Content-Encoding"))
      coding = pick_encoding(req.get_header_value("Accept-Encoding"));
  }
  if (!coding.empty())
    if (auto smaller = packed(coding)) {
      body = std::move(smaller);
      res.set_header("Content-Encoding", coding);
    }
  const std::size_t size = body->size();
  res.headers.erase("Content-Type");  // set again below; two would confuse clients
  res.set_content_provider(size, type.c_str(),
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

}  // namespace suite
