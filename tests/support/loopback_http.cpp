/*
 * Serves HTTP on a loopback port, one request per connection. The accept thread starts a worker
 * for each connection; serve() reads the request, picks the handler by path and closes the socket
 * after the answer. mutex_ guards the routes and the worker list but is not held while a handler
 * runs, so handlers can overlap and routes can change meanwhile.
 */
#include "loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testing_support {

// Names match whatever their case and the first match wins. A missing header and an empty one both
// give "".
std::string HttpRequest::header(const std::string& name) const {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return "";
}

bool HttpConn::write(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

bool HttpConn::respond(int status, const std::string& body, const std::string& content_type,
                       const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + content_type +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
  for (const auto& [k, v] : extra) head += k + ": " + v + "\r\n";
  return write(head + "\r\n" + body);
}

LoopbackHttp::LoopbackHttp() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays zero, so the system picks a free one; getsockname() below reads it back for
  // url().
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("loopback http: bind failed");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The 50 ms limit lets the loop notice stop_; a blocking accept would keep the destructor
      // waiting in join().
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

LoopbackHttp::~LoopbackHttp() {
  stop_ = true;
  acceptor_.join();
  ::close(listen_fd_);
  // The acceptor has ended, so no worker can be added now. The list is swapped out and joined
  // without the lock, because a worker needs mutex_ to find its route and would otherwise deadlock
  // with the join.
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
}

std::string LoopbackHttp::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttp::route(const std::string& path, HttpHandler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

void LoopbackHttp::serve(int fd) {
  std::string data;
  char buf[8192];
  size_t head_end = std::string::npos;
  // Waits at most 5 seconds for more bytes; false means timeout, error or a closed peer.
  auto read_more = [&]() {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    return true;
  };
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos)
    if (!read_more()) {
      ::close(fd);
      return;
    }
  HttpRequest req;
  std::string head = data.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
  // 4.
  size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  req.method = first.substr(0, sp1);
  req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    size_t c = line.find(':');
    if (c != std::string::npos) {
      std::string v = line.substr(c + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      req.headers.emplace_back(line.substr(0, c), v);
    }
    pos = e + 2;
  }
  size_t want = 0;
  if (auto cl = req.header("Content-Length"); !cl.empty()) want = std::stoul(cl);
  // The 4 is the length of the blank-line marker; bytes after it may have arrived with the head.
  // If the peer stops early, the handler gets the shorter body.
  while (data.size() - head_end - 4 < want)
    if (!read_more()) break;
  req.body = data.substr(head_end + 4, want);
  // Unknown paths count too, but a connection that ends before its head is complete does not.
  ++requests_;
  // The query is cut off for the lookup only; the handler still sees it in target.
  std::string path = req.target.substr(0, req.target.find('?'));
  HttpHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so route() can replace the entry while this handler runs.
    if (auto it = routes_.find(path); it != routes_.end()) handler = it->second;
  }
  HttpConn conn(fd);
  if (handler) handler(req, conn);
  else conn.respond(404, "not found");
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace testing_support
