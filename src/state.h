// Managed state: values registered once under their type and looked up by type later.
#pragma once
#include <any>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

class States {
 public:
  // The first registration of a type wins; later ones are ignored.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    map_.try_emplace(std::type_index(typeid(T)), std::move(value));
  }
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = map_.find(std::type_index(typeid(T)));
    if (it == map_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }
  template <class T>
  T& get() const {
    auto p = try_get<T>();
    if (!p) throw std::logic_error(std::string("state not managed: ") + typeid(T).name());
    return *p;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> map_;
};
