// A small HTTP/1.1 server on 127.0.0.1 for tests: each route's handler writes the raw answer itself,
// so tests can send good answers, bad ones, slow ones or none.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string header(const std::string& name) const;  // case-insensitive; "" when absent
};

class HttpConn {
 public:
  explicit HttpConn(int fd) : fd_(fd) {}
  bool write(const std::string& bytes);  // false once the peer has gone
  // A whole answer with Content-Length.
  bool respond(int status, const std::string& body, const std::string& content_type = "text/plain",
               const std::vector<std::pair<std::string, std::string>>& extra = {});

 private:
  int fd_;
};

using HttpHandler = std::function<void(const HttpRequest&, HttpConn&)>;

class LoopbackHttp {
 public:
  LoopbackHttp();   // binds 127.0.0.1 on an ephemeral port and starts serving
  ~LoopbackHttp();  // stops and joins
  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;  // "http://127.0.0.1:{port}{path}"
  // Exact path match (query removed); unknown paths answer 404.
  void route(const std::string& path, HttpHandler handler);
  int requests() const { return requests_; }

 private:
  void serve(int fd);
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::map<std::string, HttpHandler> routes_;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace testing_support
