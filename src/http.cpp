/*
 * Performs HTTP requests with libcurl, either blocking the calling thread (perform) or as a
 * coroutine on one shared multi handle (perform_async). Both ways fill a handle with configure and
 * turn the outcome into a Response or an error text with finish. In between, libcurl calls back
 * with header lines, body bytes and progress, and these callbacks collect everything in the
 * request's Transfer record or pass it to the caller's sinks. The multi handle and its maps are
 * touched only on one strand, which stands in for a lock. Its sockets and timer are waited for by
 * asio, and each wake-up lets libcurl go on and then collects finished transfers.
 */
#include "http.h"

#include "runtime.h"

#include <asio.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include <strings.h>

namespace http {

// TLS 1.3 suites and the ciphers for TLS 1.2 go to libcurl through separate options, so a change
// to one list leaves the other version as it was.
const char* const kTls13Suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
const char* const kTls12Ciphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
const char* const kTlsGroups = "X25519:P-256:P-384";

namespace {

// Owns a libcurl handle and its header list. libcurl does not copy the list, so it has to last as
// long as the transfer. A copy of this struct would free both twice; keep it in place. h is null
// when libcurl could not create a handle, which callers test before configure.
struct Easy {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
  }
};

// What the callbacks know about one request. libcurl holds this record's address from configure
// on, so it must not move until the transfer is over. body and head point to sinks owned by the
// caller of configure.
struct Transfer {
  Response response;
  const BodySink* body = nullptr;
  const HeadSink* head = nullptr;
  bool head_sent = false;
  bool aborted = false;
  bool follow = false;  // redirects are followed: a 3xx head with a Location is not the last one
  CURL* h = nullptr;
  // Stall check: the time the byte counts last grew.
  std::chrono::milliseconds stall{0};
  // Starts with the record, so the time spent connecting and waiting for the first byte counts
  // towards a stall too.
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  curl_off_t seen = 0;
  bool stalled = false;
};

// Ends the transfer when no byte has moved for the stall time; a non-zero return tells libcurl to
// stop. With a limit of 30 s and the last change seen at second 5, the first call at second 35 or
// later stops it. Any change of the sum restarts the clock, even a fall.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& t = *static_cast<Transfer*>(user);
  auto now = std::chrono::steady_clock::now();
  if (down + up != t.seen) {
    t.seen = down + up;
    t.last_byte = now;
    return 0;
  }
  if (now - t.last_byte < t.stall) return 0;
  t.stalled = true;
  return 1;
}

// Reports status and length once, whichever of on_header, on_write or finish comes first;
// head_sent turns later calls into no-ops.
void send_head(Transfer& t) {
  if (t.head_sent) return;
  t.head_sent = true;
  long status = 0;
  curl_easy_getinfo(t.h, CURLINFO_RESPONSE_CODE, &status);
  // libcurl gives -1 for an unknown length, and content_length is then not set. A length of 0 is a
  // real one and is passed on.
  curl_off_t len = -1;
  curl_easy_getinfo(t.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  t.response.status = status;
  if (len >= 0) t.response.content_length = static_cast<uint64_t>(len);
  if (t.head && *t.head) (*t.head)(status, t.response.content_length);
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t bytes = size * n;
  // Guarantees that the head sink has run before the body sink sees its first byte.
  send_head(t);
  if (t.body && *t.body) {
    if (!(*t.body)(std::string_view(data, bytes))) {
      // Returning fewer bytes than were given makes libcurl fail with a write error. The flag lets
      // finish report "aborted" instead.
      t.aborted = true;
      return 0;
    }
  } else {
    t.response.body.append(data, bytes);
  }
  return bytes;
}

// libcurl calls this for each header line, the status line and the closing blank line included.
// Every path returns the full size, because any other value would end the transfer.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (line == "\r\n" || line == "\n") {
    // The end of a head: the final one goes to the head sink now, before any body byte (a server may send
    // its head and then nothing).
    long status = 0;
    curl_easy_getinfo(t.h, CURLINFO_RESPONSE_CODE, &status);
    // Only a redirect that will really be followed is held back. A 304 without Location, or any
    // 3xx when redirects are off, is the final answer and goes to the sink.
    bool redirect = t.follow && status >= 300 && status <= 399 &&
                    std::any_of(t.response.headers.begin(), t.response.headers.end(), [](const auto& h) {
                      // The length test is needed because comparing eight characters alone would
                      // also match a longer name that begins with "location".
                      return h.first.size() == 8 && strncasecmp(h.first.c_str(), "location", 8) == 0;
                    });
    // Interim answers such as 100 are below 200 and are not reported; the real head follows them.
    if (status >= 200 && !redirect) send_head(t);
    return size * n;
  }
  if (line.starts_with("HTTP/")) {
    t.response.headers.clear();  // a new response after a redirect or 100-continue
    return size * n;
  }
  // Splits at the first colon, so later ones stay in the value: "Content-Type: text/html" gives
  // "Content-Type" and "text/html". Names keep the server's case, and repeated headers become
  // separate entries in order of arrival.
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    auto trim = [](std::string_view s) {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
      return std::string(s);
    };
    t.response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * n;
}

}  // namespace

void apply_tls_defaults(void* curl_handle) {
  CURL* h = static_cast<CURL*>(curl_handle);
  // Sets the lowest version allowed, not the only one: TLS 1.3 can still be agreed, which is why
  // both cipher lists are given.
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(h, CURLOPT_SSL_CIPHER_LIST, kTls12Ciphers);
  curl_easy_setopt(h, CURLOPT_TLS13_CIPHERS, kTls13Suites);
  curl_easy_setopt(h, CURLOPT_SSL_EC_CURVES, kTlsGroups);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate names the host being contacted, in addition to the chain check
  // above.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
}

namespace {

// Handles may be created from several threads, so the set-up runs under call_once and every entry
// point goes through here first.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sets every option of one request on its handle; the transfer record, the sinks and the request outlive it.
void configure(Easy& easy, Transfer& t, const Request& request, const BodySink& body, const HeadSink& head) {
  CURL* h = easy.h;
  t.body = &body;
  t.head = &head;
  t.h = h;
  t.follow = request.follow_redirects;

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for timeouts, which would be unsound in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  apply_tls_defaults(h);
  if (!request.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());
  const char* protocols = request.https_only ? "https" : "http,https";
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects get the same limit, so an https_only request cannot be led on to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  // A total timeout of 0 means no limit to libcurl, while a connect timeout of 0 means its
  // built-in default.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    // A stall is a time without any byte, not a low average: libcurl calls this at least once a second.
    t.stall = request.stall_timeout;
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this line on_progress would not run and no stall
    // would be noticed.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }

  if (request.method == "HEAD") {
    // Tells libcurl that no body follows. Merely naming the method HEAD would leave it waiting for
    // the announced bytes.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // The explicit size lets a body with zero bytes inside go out whole. POSTFIELDS keeps only the
    // pointer, so request.body must stay unchanged until the end.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else if (request.method != "GET") {
    // Changes only the method's name on the wire; request.body is sent for POST alone.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  for (const auto& [name, value] : request.headers) {
    // curl_slist_append copies the string, so the temporary may go at once.
    easy.headers = curl_slist_append(easy.headers, (name + ": " + value).c_str());
  }
  if (easy.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
}

// The flags are looked at before rc, which would only give libcurl's general message for a stop by
// a callback. A status such as 404 is not an error here: the caller gets a Response and reads the
// status.
std::expected<Response, std::string> finish(Transfer& t, CURLcode rc) {
  if (t.aborted) return std::unexpected(std::string("aborted"));
  if (t.stalled) return std::unexpected(std::string(kStalled));
  if (rc != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(rc)));
  send_head(t);
  char* effective = nullptr;
  curl_easy_getinfo(t.h, CURLINFO_EFFECTIVE_URL, &effective);
  // The text belongs to the handle, so it is copied before the handle is cleaned up.
  if (effective) t.response.effective_url = effective;
  return std::move(t.response);
}

}  // namespace

// Blocks until the transfer ends, and the sinks run on the calling thread. They are parameters by
// value, so the pointers configure stores stay good for the whole call.
std::expected<Response, std::string> perform(const Request& request, BodySink body, HeadSink head) {
  global_init();
  Easy easy;
  if (!easy.h) return std::unexpected(std::string("could not create an HTTP client"));
  Transfer t;
  configure(easy, t, request, body, head);
  CURLcode rc = curl_easy_perform(easy.h);
  return finish(t, rc);
}

// ---- the multi handle on the runtime ----

namespace {

using Result = std::expected<Response, std::string>;
using Done = std::function<void(Result)>;

// One transfer in the multi handle.
struct Op {
  Request request;
  BodySink body;
  HeadSink head;
  Easy easy;
  Transfer t;
  Done done;  // called once, on the multi's strand
};

// A socket libcurl asked us to watch. Waits hold the record, so a socket given up meanwhile is seen as gone.
struct Watch {
  Watch(asio::any_io_executor ex, curl_socket_t s) : d(ex, s), fd(s) {}
  asio::posix::stream_descriptor d;
  curl_socket_t fd;
  int what = 0;  // CURL_POLL_IN, _OUT, _INOUT
  // reading and writing note a wait already under way, so that each direction has at most one.
  bool reading = false, writing = false, gone = false;
};

// The one multi handle of the process, driven on a strand of the runtime: libcurl says which sockets to watch
// and when to call it back; the runtime waits; nothing blocks a thread.
class Multi {
 public:
  static Multi& get() {
    static Multi* m = new Multi();  // lives as long as the process: transfers may still end during exit
    return *m;
  }

  asio::strand<asio::io_context::executor_type>& strand() { return strand_; }

  // Strand only.
  void add(std::shared_ptr<Op> op) {
    if (!op->easy.h) {
      op->done(std::unexpected(std::string("could not create an HTTP client")));
      return;
    }
    configure(op->easy, op->t, op->request, op->body, op->head);
    curl_easy_setopt(op->easy.h, CURLOPT_PRIVATE, op.get());
    // The map's reference keeps the handle alive while libcurl works on it. Nothing is sent by
    // adding it: libcurl asks for a timer through on_timer, and that timer's expiry drives the
    // first step.
    ops_[op->easy.h] = op;
    CURLMcode rc = curl_multi_add_handle(m_, op->easy.h);
    if (rc != CURLM_OK) {
      ops_.erase(op->easy.h);
      op->done(std::unexpected(std::string(curl_multi_strerror(rc))));
    }
  }

  // Strand only: ends a transfer before libcurl does.
  void abort(CURL* h) {
    // A handle no longer in the map has already been answered, so a late cancellation does
    // nothing.
    auto it = ops_.find(h);
    if (it == ops_.end()) return;
    // Holds the record across the erase. Without it the handle could be cleaned up while still
    // part of the multi handle.
    auto op = it->second;
    ops_.erase(it);
    curl_multi_remove_handle(m_, h);
    op->done(std::unexpected(std::string("aborted")));
  }

 private:
  // The timer is built on the strand, so its handlers cannot run beside the socket handlers.
  Multi() : strand_(asio::make_strand(runtime::io().get_executor())), timer_(strand_) {
    global_init();
    m_ = curl_multi_init();
    curl_multi_setopt(m_, CURLMOPT_SOCKETFUNCTION, &Multi::on_socket);
    curl_multi_setopt(m_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_, CURLMOPT_TIMERFUNCTION, &Multi::on_timer);
    curl_multi_setopt(m_, CURLMOPT_TIMERDATA, this);
  }

  static int on_socket(CURL*, curl_socket_t s, int what, void* user, void*) {
    auto* self = static_cast<Multi*>(user);
    if (what == CURL_POLL_REMOVE) {
      auto it = self->watches_.find(s);
      if (it != self->watches_.end()) {
        it->second->gone = true;
        // The descriptor would otherwise close the socket when destroyed, and libcurl closes it as
        // well; by then the number might belong to another connection.
        it->second->d.release();  // libcurl closes the socket itself; pending waits end as aborted
        self->watches_.erase(it);
      }
      return 0;
    }
    // The first call for a socket creates its record; later ones only change the directions. what
    // is stored before arm, which reads it.
    auto& w = self->watches_[s];
    if (!w) w = std::make_shared<Watch>(self->strand_, s);
    w->what = what;
    self->arm(w);
    return 0;
  }

  static int on_timer(CURLM*, long ms, void* user) {
    auto* self = static_cast<Multi*>(user);
    // A handler may already be queued when the timer is set again or cancelled, and then it
    // arrives without an error. Its older number shows that it is out of date.
    ++self->timer_generation_;
    if (ms < 0) {
      self->timer_.cancel();
      return 0;
    }
    auto gen = self->timer_generation_;
    // A time of 0 also goes through the timer, because libcurl must not be called again from
    // inside its own callback.
    self->timer_.expires_after(std::chrono::milliseconds(ms));
    self->timer_.async_wait([self, gen](std::error_code ec) {
      if (ec || gen != self->timer_generation_) return;
      int running = 0;
      curl_multi_socket_action(self->m_, CURL_SOCKET_TIMEOUT, 0, &running);
      self->reap();
    });
    return 0;
  }

  // Each wait fires once, so on_ready arms again afterwards. CURL_POLL_INOUT is 3, the bits of IN
  // (1) and OUT (2) together, and starts both waits. The lambdas hold w, which keeps the record
  // alive until they have run.
  void arm(const std::shared_ptr<Watch>& w) {
    if ((w->what & CURL_POLL_IN) && !w->reading) {
      w->reading = true;
      w->d.async_wait(asio::posix::descriptor_base::wait_read, [this, w](std::error_code ec) {
        w->reading = false;
        on_ready(w, ec, CURL_CSELECT_IN);
      });
    }
    if ((w->what & CURL_POLL_OUT) && !w->writing) {
      w->writing = true;
      w->d.async_wait(asio::posix::descriptor_base::wait_write, [this, w](std::error_code ec) {
        w->writing = false;
        on_ready(w, ec, CURL_CSELECT_OUT);
      });
    }
  }

  void on_ready(const std::shared_ptr<Watch>& w, std::error_code ec, int direction) {
    // Tested before libcurl is told anything: the number of a socket given up may already be in
    // use for a new one.
    if (w->gone) return;
    int running = 0;
    curl_multi_socket_action(m_, w->fd, ec ? CURL_CSELECT_ERR : direction, &running);
    reap();
    // The calls above can make libcurl drop this very socket, hence the second test.
    if (!w->gone) arm(w);
  }

  // Hands finished transfers back to their callers.
  void reap() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* h = msg->easy_handle;
      // Copied out first, since the message is no longer valid once the handle has been removed.
      CURLcode rc = msg->data.result;
      auto it = ops_.find(h);
      curl_multi_remove_handle(m_, h);
      if (it == ops_.end()) continue;
      auto op = it->second;
      ops_.erase(it);
      // The local reference keeps the handle alive here, as finish still asks it for the status
      // and the final address.
      op->done(finish(op->t, rc));
    }
  }

  asio::strand<asio::io_context::executor_type> strand_;
  asio::steady_timer timer_;
  uint64_t timer_generation_ = 0;
  CURLM* m_ = nullptr;
  std::map<curl_socket_t, std::shared_ptr<Watch>> watches_;
  // An entry means that done is still to be called. It is erased before each such call, which
  // keeps an abort and a normal end from both answering.
  std::map<CURL*, std::shared_ptr<Op>> ops_;
};

}  // namespace

asio::awaitable<std::expected<Response, std::string>> perform_async(Request request, BodySink body, HeadSink head) {
  // Must come before the Op is made, because its Easy member creates a libcurl handle at once.
  global_init();
  auto op = std::make_shared<Op>();
  op->request = std::move(request);
  op->body = std::move(body);
  op->head = std::move(head);
  auto initiate = [op](auto handler) {
    // The slot and the executor are read while the handler is whole; the move below empties it.
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto ex = asio::get_associated_executor(handler);
    // The handler can only be moved, but std::function needs a copyable target, so a shared
    // pointer carries it. Emptying the optional marks it as used.
    auto h = std::make_shared<std::optional<std::decay_t<decltype(handler)>>>(std::move(handler));
    auto& multi = Multi::get();
    // Completes on the caller's executor, once.
    op->done = [h, ex](Result r) {
      if (!*h) return;
      auto handler = std::move(**h);
      h->reset();
      // Posted rather than called, so the waiting coroutine goes on under its own executor and not
      // on the strand.
      asio::post(ex, [handler = std::move(handler), r = std::move(r)]() mutable { handler(std::move(r)); });
    };
    if (slot.is_connected()) {
      std::weak_ptr<Op> weak = op;
      slot.assign([weak, &multi](asio::cancellation_type) {
        // A cancellation may be signalled on another thread, so the abort is moved to the strand.
        // The weak pointer keeps the slot from prolonging the record's life.
        asio::post(multi.strand(), [weak, &multi] {
          if (auto o = weak.lock()) multi.abort(o->easy.h);
        });
      });
    }
    asio::post(multi.strand(), [op, &multi] { multi.add(op); });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result)>(initiate, asio::use_awaitable);
}

}  // namespace http
