#include "tls_fixture.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace test_support {

TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto p = std::filesystem::temp_directory_path() / fmt::format("halvec-test-{:08x}", rd());
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("no temp folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::unique_ptr<TestCa> TestCa::make() {
  auto ca = std::make_unique<TestCa>();
  const auto& d = ca->dir.path();
  ca->ca_file = d / "ca.pem";
  ca->cert_file = d / "server.pem";
  ca->key_file = d / "server.key";
  std::ofstream(d / "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  std::string dq = "'" + d.string() + "'";
  std::string script = fmt::format(
      "cd {0} && "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=test-ca "
      "-keyout ca.key -out ca.pem && "
      "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost "
      "-keyout server.key -out server.csr && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf "
      "-out server.pem",
      dq);
  int rc = std::system(("(" + script + ") >/dev/null 2>&1").c_str());
  if (rc != 0) {
    ADD_FAILURE() << "openssl could not make the test certificates";
    return nullptr;
  }
  return ca;
}

std::string Connection::path() const {
  const std::string& line = request_line();
  size_t a = line.find(' ');
  size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  if (a == std::string::npos) return {};
  return line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

struct HttpServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() {
    if (ctx) SSL_CTX_free(ctx);
  }
};

namespace {

class SocketConnection : public Connection {
 public:
  SocketConnection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~SocketConnection() override {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
  bool read_head() {
    std::string head;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
      if (n <= 0) return false;
      head.append(buf, static_cast<size_t>(n));
    }
    line_ = head.substr(0, head.find("\r\n"));
    return true;
  }
  const std::string& request_line() const override { return line_; }
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      int n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                   : static_cast<int>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
  std::string line_;
};

}  // namespace

HttpServer::HttpServer(Handler handler, const std::filesystem::path& cert_file,
                       const std::filesystem::path& key_file, const std::string& address)
    : handler_(std::move(handler)), address_(address) {
  std::signal(SIGPIPE, SIG_IGN);  // a write to a client that has gone must fail, not end the test
  if (!cert_file.empty()) {
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (!tls_->ctx || SSL_CTX_use_certificate_file(tls_->ctx, cert_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("test TLS server: bad certificate or key");
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  ::inet_pton(AF_INET, address_.c_str(), &sa.sin_addr);
  sa.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("test server: cannot listen");
  socklen_t len = sizeof sa;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  thread_.join();
  ::close(listen_fd_);
  for (auto& w : workers_) w.join();
}

std::string HttpServer::base_url() const {
  return fmt::format("{}://{}:{}", tls_ ? "https" : "http", address_, port_);
}

void HttpServer::serve() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    ++connections_;
    workers_.emplace_back([this, fd] {
      SSL* ssl = nullptr;
      if (tls_) {
        ssl = SSL_new(tls_->ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
          SSL_free(ssl);
          ::close(fd);
          return;
        }
      }
      SocketConnection c(fd, ssl);
      if (c.read_head()) handler_(c);
    });
  }
}

std::string http_response(int status, std::string_view body, bool length_header, std::string_view extra_headers) {
  std::string r = fmt::format("HTTP/1.1 {} X\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n", status);
  if (length_header) r += fmt::format("Content-Length: {}\r\n", body.size());
  r += extra_headers;
  r += "\r\n";
  r += body;
  return r;
}

}  // namespace test_support
