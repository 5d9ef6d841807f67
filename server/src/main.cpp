// suite-server: the local suite server (tracker API, account site, web session) over SQLite.
#include "server/src/app.h"
#include "server/src/listener.h"
#include "server/src/seed.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

const char* const USAGE =
    "Usage: suite-server [--port N] [--db FILE] [--page-dir DIR] [--demo] [--older]\n"
    "  --port N        port on 127.0.0.1 (0, the default, picks a free one)\n"
    "  --db FILE       SQLite database, created with its schema when new (default: in memory)\n"
    "  --page-dir DIR  the browser build's files, served under /pellam/\n"
    "  --demo          fill a new database with demo boards and work\n"
    "  --older         answer as a server older than the client\n";

bool parse(int argc, char** argv, suite::Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--port") {
      if (!value(v)) return false;
      try {
        std::size_t used = 0;
        o.port = std::stoi(v, &used);
        if (used != v.size() || o.port < 0 || o.port > 65535) return false;
      } catch (const std::exception&) {
        return false;
      }
    } else if (a == "--db") {
      if (!value(o.db_path)) return false;
    } else if (a == "--page-dir") {
      if (!value(o.page_dir)) return false;
    } else if (a == "--demo") {
      o.demo = true;
    } else if (a == "--older") {
      o.older = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  suite::Options opt;
  opt.db_path = ":memory:";
  opt.page_dir = EVRIN_DEFAULT_PAGE_DIR;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << USAGE;
    return 0;
  }
  if (!parse(argc, argv, opt)) {
    std::cerr << USAGE;
    return 2;
  }

  // The signals are taken by one waiting thread, which stops the server cleanly.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    suite::App app(opt);
    suite::seed(app, opt.demo);
    httplib::Server server;
    suite::prepare_listener(server);
    app.install(server);
    const int port = suite::bind_listener(server, opt.port);
    if (port <= 0) {
      std::cerr << "suite-server: could not listen on 127.0.0.1"
                << (opt.port ? ":" + std::to_string(opt.port) : std::string()) << "\n";
      return 1;
    }
    std::atomic<bool> finished{false}, stopping{false};
    std::thread waiter([&server, &stop_signals, &finished, &stopping, &app] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      stopping = true;
      server.stop();
      // Workers still holding idle keep-alive connections would keep the process for seconds;
      // once no request is inside the database, nothing is lost by leaving at once.
      for (int i = 0; i < 20 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!finished) {
        std::lock_guard<std::mutex> lock(app.mu);
        std::_Exit(0);
      }
    });
    std::printf("listening on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    finished = true;
    // The waiter uses what this scope owns, so it must be done before they go.
    if (stopping) waiter.join();
    else waiter.detach();
  } catch (const std::exception& e) {
    std::cerr << "suite-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
