// A test certificate authority made with the openssl tool, and a small HTTP(S) server on 127.0.0.1 whose
// answers a test writes by hand (pieces, pauses, cut connections).
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

// A fresh folder under the system's temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// ca.pem signs server.pem (for IP 127.0.0.1 and "localhost"); server.key is its key.
struct TestCa {
  TempDir dir;
  std::filesystem::path ca_file, cert_file, key_file;
  // Makes a CA and a server certificate; fails the test when the openssl tool fails.
  static std::unique_ptr<TestCa> make();
};

// One accepted connection, handed to the server's handler on its own thread.
class Connection {
 public:
  virtual ~Connection() = default;
  // The request head's first line ("GET /x HTTP/1.1").
  virtual const std::string& request_line() const = 0;
  // The request path from the first line.
  std::string path() const;
  // Writes all bytes; false once the peer has gone.
  virtual bool write(std::string_view bytes) = 0;
};

class HttpServer {
 public:
  using Handler = std::function<void(Connection&)>;
  // tls: serve HTTPS with cert_file and key_file; else plain HTTP.
  HttpServer(Handler handler, const std::filesystem::path& cert_file = {}, const std::filesystem::path& key_file = {},
             const std::string& address = "127.0.0.1");
  ~HttpServer();
  uint16_t port() const { return port_; }
  // "https://127.0.0.1:PORT" or "http://...".
  std::string base_url() const;
  int connections() const { return connections_.load(); }

 private:
  void serve();
  struct Tls;
  Handler handler_;
  std::unique_ptr<Tls> tls_;
  std::string address_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  std::vector<std::thread> workers_;
};

// An answer with a status line, the given headers and the body; a Content-Length when length_header is set.
std::string http_response(int status, std::string_view body, bool length_header = true,
                          std::string_view extra_headers = {});

}  // namespace test_support
