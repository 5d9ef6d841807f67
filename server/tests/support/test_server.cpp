/*
 * Starts the server as a child process, learns its port from the first line it prints, and carries
 * HTTP requests to it. Api calls go through Api::send, which adds the caller's headers, to
 * TestServer::request, which turns the reply into an Answer. An Api comes from one of two
 * sign-ins, a code exchange or a login form, and keeps a plain pointer to its TestServer, which
 * must therefore outlive it. The helpers that arrange boards, categories and items throw when
 * creation is refused, so a broken setup is not mistaken for a result.
 */
#include "server/tests/support/test_server.h"

#include "server/src/util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace suite_test {

// Names are compared in lower case and the first match wins. A missing header and an empty one
// both give "", so for a repeated header such as Set-Cookie callers walk headers themselves.
std::string Answer::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (suite::lower(k) == suite::lower(name)) return v;
  return {};
}

TestServer::TestServer(std::vector<std::string> flags) {
  char tmpl[] = "/tmp/suite-server-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  const char* other = std::getenv("EVRIN_SUITE_SERVER");
  const std::string binary =
      other && *other ? std::string(other) : std::string(EVRIN_BINARY_DIR) + "/server/suite-server";
  // Port 0 lets the system pick a free port, so servers running side by side do not collide. The
  // real number is read back from the child's output below.
  std::vector<std::string> args = {binary, "--port", "0"};
  if (std::find(flags.begin(), flags.end(), "--db") == flags.end())
    args.insert(args.end(), {"--db", db_path()});
  args.insert(args.end(), flags.begin(), flags.end());
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    // Standard output now leads into the pipe. Both original descriptors can be closed, since
    // descriptor 1 keeps its own copy of the write end.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // execv wants a null-terminated array of mutable pointers. They point into the strings of
    // args, which must stay unchanged until the call.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output inherited
    // from the test process. The pipe closes with the child, and the parent then reports that
    // nothing was printed.
    _exit(127);
  }
  // The parent must give up its write end before reading: while it is open, fgets would wait
  // forever for a child that died silently.
  close(out[1]);
  FILE* f = fdopen(out[0], "r");
  char line[256] = "";
  const bool read = f && fgets(line, sizeof line, f);
  if (f) fclose(f);
  else close(out[0]);
  if (!read || std::sscanf(line, "listening on http://127.0.0.1:%d", &port_) != 1) {
    // The destructor does not run for a constructor that throws: stop the child here.
    kill(pid_, SIGTERM);
    // Waiting reaps the child and makes sure it no longer uses the folder when that is removed.
    waitpid(pid_, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    throw std::runtime_error(read ? std::string("unexpected first line: ") + line
                                  : std::string("the server printed nothing"));
  }
}

// SIGKILL cannot be caught, so the server runs no shutdown code. The wait ensures that the process
// is gone before a test opens its database. Setting pid_ to -1 keeps the destructor from
// signalling a number the system may have reused; the folder stays until then.
void TestServer::kill_hard() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

TestServer::~TestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

httplib::Client TestServer::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(5);
  c.set_read_timeout(10);
  return c;
}

// Speaks over a bare socket. A status line may arrive in pieces, so the loop appends and searches
// again until a line end appears or the connection ends. Without a line end, find gives npos and
// everything received is returned.
std::string TestServer::raw_status(const std::string& request) const {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("could not connect");
  }
  (void)!write(fd, request.data(), request.size());
  std::string answer;
  char buf[1024];
  ssize_t n;
  while (answer.find("\r\n") == std::string::npos && (n = read(fd, buf, sizeof buf)) > 0)
    answer.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

Answer TestServer::request(const std::string& method, const std::string& path,
                           const httplib::Headers& headers, const std::string& body,
                           const std::string& type) {
  auto c = client();
  // GET takes neither body nor type, and a method other than the three named here is sent as GET.
  auto send = [&]() {
    if (method == "POST") return c.Post(path, headers, body, type);
    if (method == "PATCH") return c.Patch(path, headers, body, type);
    if (method == "DELETE") return c.Delete(path, headers, body, type);
    return c.Get(path, headers);
  };
  httplib::Result r = send();
  if (!r) throw std::runtime_error("no answer for " + method + " " + path);
  Answer a;
  a.status = r->status;
  a.text = r->body;
  a.headers = r->headers;
  // Parsing with exceptions off yields a discarded value for text that is not JSON. It becomes
  // null, so an HTML page can still be examined through text.
  a.body = json::parse(r->body, nullptr, false);
  if (a.body.is_discarded()) a.body = nullptr;
  return a;
}

// The challenge is always derived from the fixed verifier, while verifier_sent, if not empty,
// replaces it in the exchange. A test can thus send one that does not match. The final answer is
// returned unjudged; only a refused consent throws.
Answer exchange(TestServer& s, const std::string& username, const std::string& verifier_sent,
                std::string* code_out) {
  const std::string verifier = "v" + std::string(50, 'x');
  const std::string challenge = suite::sha256_base64url(verifier);
  const std::string form = "redirect=" + suite::url_encode("http://127.0.0.1:9/callback") +
                           "&device=Test&app=pellam&challenge=" + challenge +
                           "&state=s1&username=" + username + "&decision=approve";
  auto consent = s.request("POST", "/account/authorize/", {}, form, "application/x-www-form-urlencoded");
  const std::string location = consent.header("Location");
  const auto at = location.find("code=");
  if (consent.status != 302 || at == std::string::npos) throw std::runtime_error("consent refused");
  // Skips the 5 characters of "code=" and stops at the next '&'. If none follows, the computed
  // length is huge and substr stops at the end of the string.
  const std::string code = suite::url_decode(location.substr(at + 5, location.find('&', at) - at - 5));
  if (code_out) *code_out = code;
  const std::string sent = verifier_sent.empty() ? verifier : verifier_sent;
  return s.request("POST", "/api/token/", {}, json{{"code", code}, {"verifier", sent}}.dump());
}

Api Api::device(TestServer& s, const std::string& username) {
  auto a = exchange(s, username, "");
  if (a.status != 200) throw std::runtime_error("no token: " + a.text);
  Api api;
  api.server = &s;
  api.auth = {{"Authorization", "Bearer " + a.body["token"].get<std::string>()}};
  return api;
}

// Signs in through the form and collects the cookies as a browser would. The redirect is not
// followed, so the 302 and its Set-Cookie headers can be read here.
Api Api::web(TestServer& s, const std::string& username) {
  auto r = s.request("POST", "/login/", {}, "username=" + username + "&next=%2Fpellam%2F",
                     "application/x-www-form-urlencoded");
  std::string cookie;
  Api api;
  for (const auto& [k, v] : r.headers) {
    if (suite::lower(k) != "set-cookie") continue;
    // Keeps name=value and drops the attributes: "csrftoken=abc; Path=/" becomes "csrftoken=abc",
    // and substr(10) below leaves "abc".
    const std::string pair = v.substr(0, v.find(';'));
    cookie += (cookie.empty() ? "" : "; ") + pair;
    if (pair.rfind("csrftoken=", 0) == 0) api.csrf = pair.substr(10);
  }
  if (r.status != 302 || api.csrf.empty()) throw std::runtime_error("web sign-in failed");
  api.server = &s;
  api.auth = {{"Cookie", cookie}, {"X-CSRFToken", api.csrf}};
  return api;
}

// Works on a copy of auth, so extra headers last for one call. Headers may hold a name several
// times, hence the erase before the insert: an extra value replaces the default, and an empty one
// leaves the header out altogether. A null body is sent as no bytes and not as the text "null".
Answer Api::send(const std::string& method, const std::string& path, const json& body,
                 httplib::Headers extra) {
  httplib::Headers h = auth;
  for (auto& [k, v] : extra) {
    h.erase(k);
    if (!v.empty()) h.emplace(k, v);
  }
  return server->request(method, "/api/pellam/" + path, h, body.is_null() ? "" : body.dump());
}

Answer Api::get(const std::string& path, httplib::Headers extra) { return send("GET", path, nullptr, extra); }
Answer Api::post(const std::string& path, const json& body, httplib::Headers extra) {
  return send("POST", path, body, extra);
}
Answer Api::patch(const std::string& path, const json& body, httplib::Headers extra) {
  return send("PATCH", path, body, extra);
}
Answer Api::del(const std::string& path, httplib::Headers extra) { return send("DELETE", path, nullptr, extra); }

std::string Api::board(const std::string& title) {
  auto a = post("boards/", {{"title", title}, {"description", ""}});
  if (a.status != 201) throw std::runtime_error("board not made: " + a.text);
  return a.body["boardId"];
}

std::string Api::first_category(const std::string& board_id) {
  for (const auto& c : get("categories/").body)
    if (c["boardId"] == board_id) return c["categoryId"];
  throw std::runtime_error("no category");
}

std::string Api::category(const std::string& board_id, const std::string& name) {
  auto a = post("categories/", {{"boardId", board_id}, {"name", name}});
  if (a.status != 201) throw std::runtime_error("category not made: " + a.text);
  return a.body["categoryId"];
}

// fields may be null, as when a caller passes {}: the first assignment turns it into an object. A
// category is filled in only when neither categoryId nor parentId is given, so a child item is
// sent without one.
json Api::item(const std::string& board_id, json fields) {
  fields["boardId"] = board_id;
  if (!fields.contains("categoryId") && !fields.contains("parentId"))
    fields["categoryId"] = first_category(board_id);
  if (!fields.contains("titleMarkdown")) fields["titleMarkdown"] = "A task";
  auto a = post("items/", fields);
  if (a.status != 201) throw std::runtime_error("item not made: " + a.text);
  return a.body;
}

json Api::items(const std::string& board_id) { return get("items/?boardId=" + board_id).body; }

// Fetches the whole list again on each call, so it sees the server's present state. An item that
// is not listed gives null.
json Api::find(const std::string& board_id, const std::string& item_id) {
  for (const auto& it : items(board_id))
    if (it["itemId"] == item_id) return it;
  return nullptr;
}

}  // namespace suite_test
