// A page channel stand-in that keeps every message it was sent, as compact JSON text in arrival order.
#pragma once
#include "host.h"

#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class RecordingChannel : public host::Channel {
 public:
  void send(const nlohmann::json& message) override { push(message.dump()); }
  void send_ordered(const nlohmann::ordered_json& message) override { push(message.dump()); }
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  void push(std::string text) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(text));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace test_support
