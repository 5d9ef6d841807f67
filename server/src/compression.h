#pragma once
// Compressing answers for clients that accept it, cheaply enough for every request.
#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace suite {

// "br", "gzip" or "" (send as it is) for a request's Accept-Encoding; brotli is preferred, and
// a coding the client refuses with q=0 is never chosen.
std::string pick_encoding(std::string_view accept_encoding);

// Whether compressing a body of this content type can pay (text, JSON, scripts, SVG).
bool compressible_type(std::string_view content_type);

std::optional<std::string> brotli_encode(std::string_view bytes);
std::optional<std::string> gzip_encode(std::string_view bytes);

// Sends the answer's body compressed when the client accepts it and that pays. Every body
// leaves as a sized stream, which cpp-httplib leaves alone: its own compression uses brotli's
// slowest setting, which costs far more time than the bytes it saves on loopback.
void finish_answer(const httplib::Request& req, httplib::Response& res);

// The compressed form of a body in a coding, or null when that would not be smaller.
using Packer = std::function<std::shared_ptr<const std::string>(const std::string& coding)>;
// Sends a body that may be shared with other answers (it is never copied), as finish_answer
// would: `packed` is asked only for a coding the client accepts and the body is worth it.
void send_shared(const httplib::Request& req, httplib::Response& res,
                 std::shared_ptr<const std::string> body, const std::string& type,
                 const Packer& packed);

}  // namespace suite
