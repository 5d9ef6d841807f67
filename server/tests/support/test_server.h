#pragma once
// Runs the real suite-server executable on a free loopback port with a fresh database (or the
// one given with --db), and talks to it over HTTP as the client does. EVRIN_SUITE_SERVER names
// another build of the executable to try the tests against.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace suite_test {

using json = nlohmann::json;

struct Answer {
  int status = 0;
  json body;  // null when the body is empty or not JSON
  std::string text;
  httplib::Headers headers;
  std::string header(const std::string& name) const;
};

class TestServer {
 public:
  explicit TestServer(std::vector<std::string> flags = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // The database file the server was started on.
  std::string db_path() const { return dir_ + "/suite.sqlite"; }
  // Ends the server the way a crash or a power cut would: no chance to finish anything.
  void kill_hard();
  httplib::Client client() const;
  // Sends bytes exactly as given and answers the status line, for requests no client library
  // would write.
  std::string raw_status(const std::string& request) const;
  Answer request(const std::string& method, const std::string& path, const httplib::Headers& headers,
                 const std::string& body = "", const std::string& type = "application/json");

 private:
  int pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

// A signed-in caller: a device token (the desktop relay) or a web session (the browser).
class Api {
 public:
  static Api device(TestServer& s, const std::string& username);
  static Api web(TestServer& s, const std::string& username);

  // Paths are below /api/pellam/.
  Answer get(const std::string& path, httplib::Headers extra = {});
  Answer post(const std::string& path, const json& body = nullptr, httplib::Headers extra = {});
  Answer patch(const std::string& path, const json& body, httplib::Headers extra = {});
  Answer del(const std::string& path, httplib::Headers extra = {});
  Answer send(const std::string& method, const std::string& path, const json& body,
              httplib::Headers extra);

  // Conveniences over the API for arranging a case.
  std::string board(const std::string& title);
  std::string first_category(const std::string& board_id);
  std::string category(const std::string& board_id, const std::string& name);
  json item(const std::string& board_id, json fields);
  json items(const std::string& board_id);
  json find(const std::string& board_id, const std::string& item_id);

  TestServer* server = nullptr;
  httplib::Headers auth;
  std::string csrf;
};

// Runs the consent page and the code exchange; returns the exchange's answer.
Answer exchange(TestServer& s, const std::string& username, const std::string& verifier_sent,
                std::string* code_out = nullptr);

}  // namespace suite_test
