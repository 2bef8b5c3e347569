#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2
#include <random>

namespace file_io {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  std::expected<void, std::error_code> close() {
    int f = fd;
    fd = -1;
    if (f >= 0 && ::close(f) != 0) return std::unexpected(last_error());
    return {};
  }
};

fs::path parent_or_dot(const fs::path& p) {
  auto parent = p.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Opens a new file with a fresh hidden name beside target; mode follows an existing target.
std::expected<std::pair<fs::path, int>, std::error_code> open_temp(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  struct stat st;
  bool keep_mode = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  mode_t mode = keep_mode ? (st.st_mode & 07777) : 0666;
  // A file the user may not write stays refused, as a write in place would be.
  if (keep_mode && ::access(target.c_str(), W_OK) != 0) return std::unexpected(last_error());
  // The hidden name carries the target's name while that leaves room for the rest within NAME_MAX.
  std::string base = target.filename().string();
  if (base.size() > 200) base = "halvec";
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto name = "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(rng() % 1000000) + ".tmp";
    auto tmp = parent_or_dot(target) / name;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (keep_mode) (void)::fchmod(fd, mode);
      return std::pair{tmp, fd};
    }
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

void sync_folder(const fs::path& target) {
  int d = ::open(parent_or_dot(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    (void)::fsync(d);
    ::close(d);
  }
}

// Moves tmp into place: rename (replace) or link (keeps an existing target). Removes tmp.
std::expected<void, std::error_code> place(const fs::path& tmp, const fs::path& target, bool replace, Sync sync) {
  if (replace) {
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
      auto e = last_error();
      ::unlink(tmp.c_str());
      return std::unexpected(e);
    }
  } else {
    // A rename that never replaces; where the file system cannot do that, a hard link does the same.
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        auto e = last_error();
        ::unlink(tmp.c_str());
        return std::unexpected(e);
      }
      int rc = ::link(tmp.c_str(), target.c_str());
      auto e = last_error();
      ::unlink(tmp.c_str());
      if (rc != 0) return std::unexpected(e);
    }
  }
  if (sync == Sync::durable) sync_folder(target);
  return {};
}

std::expected<void, std::error_code> fill(const fs::path& tmp, Fd& fd, std::string_view bytes, Sync sync) {
  auto w = write_all(fd.fd, bytes);
  if (w && sync == Sync::durable && ::fsync(fd.fd) != 0) w = std::unexpected(last_error());
  auto c = fd.close();
  if (w && !c) w = c;
  if (!w) ::unlink(tmp.c_str());
  return w;
}

}  // namespace

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

namespace {

// Reserves the file's size first: growing a buffer of many megabytes in steps costs more than reading it.
template <class Buf>
std::expected<Buf, std::error_code> read_whole(const fs::path& p) {
  Fd fd{::open(p.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) return std::unexpected(last_error());
  struct stat st;
  if (::fstat(fd.fd, &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  Buf out;
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

}  // namespace

std::expected<std::string, std::error_code> read_bytes(const fs::path& p) { return read_whole<std::string>(p); }

std::expected<std::vector<unsigned char>, std::error_code> read_byte_vector(const fs::path& p) {
  return read_whole<std::vector<unsigned char>>(p);
}

std::expected<void, std::error_code> write_atomic(const fs::path& p, std::string_view bytes, Sync sync) {
  auto t = open_temp(p);
  if (!t) return std::unexpected(t.error());
  Fd fd{t->second};
  if (auto f = fill(t->first, fd, bytes, sync); !f) return f;
  return place(t->first, p, true, sync);
}

std::expected<void, std::error_code> copy_atomic(const fs::path& src, const fs::path& dest, bool replace) {
  Fd in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::unexpected(last_error());
  struct stat st;
  if (::fstat(in.fd, &st) != 0) return std::unexpected(last_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!replace) {
    struct stat dst;
    if (::lstat(dest.c_str(), &dst) == 0) return std::unexpected(std::make_error_code(std::errc::file_exists));
  }
  auto t = open_temp(dest);
  if (!t) return std::unexpected(t.error());
  Fd out{t->second};
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto e = last_error();
      ::unlink(t->first.c_str());
      return std::unexpected(e);
    }
    if (n == 0) break;
    if (auto w = write_all(out.fd, std::string_view(buf, static_cast<size_t>(n))); !w) {
      ::unlink(t->first.c_str());
      return w;
    }
  }
  (void)::fchmod(out.fd, st.st_mode & 07777);
  if (auto f = fill(t->first, out, {}, Sync::durable); !f) return f;
  return place(t->first, dest, replace, Sync::durable);
}

std::expected<fs::path, std::error_code> create_temp_beside(const fs::path& target) {
  auto t = open_temp(target);
  if (!t) return std::unexpected(t.error());
  ::close(t->second);
  return t->first;
}

std::expected<void, std::error_code> commit_temp(const fs::path& tmp, const fs::path& target) {
  Fd fd{::open(tmp.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0 || ::fsync(fd.fd) != 0) {
    auto e = last_error();
    ::unlink(tmp.c_str());
    return std::unexpected(e);
  }
  (void)fd.close();
  return place(tmp, target, true, Sync::durable);
}

}  // namespace file_io
