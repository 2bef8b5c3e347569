// Owning holders for GLib references: a GObject's (GRef) or a counted value's with its own unref function (Held).
#pragma once
#include <glib-object.h>

#include <memory>

namespace desktop {

// Calls Unref on the pointer when its holder lets go of it.
template <auto Unref>
struct UnrefWith {
  template <class T>
  void operator()(T* p) const noexcept {
    Unref(p);
  }
};

// One reference to a GObject, dropped with g_object_unref.
template <class T>
using GRef = std::unique_ptr<T, UnrefWith<g_object_unref>>;

// One reference to a boxed or other counted value (GBytes, WebKit's user scripts), dropped with Unref.
template <class T, auto Unref>
using Held = std::unique_ptr<T, UnrefWith<Unref>>;

// Takes over a reference the caller owns (a new object, a transfer-full return); null stays null.
template <class T>
GRef<T> adopt(T* object) noexcept {
  return GRef<T>(object);
}

// Takes a reference of its own to an object owned elsewhere; null stays null.
template <class T>
GRef<T> add_ref(T* object) noexcept {
  return GRef<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

}  // namespace desktop
