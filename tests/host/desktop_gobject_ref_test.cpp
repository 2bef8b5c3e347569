#include "desktop/gobject_ref.h"

#include <gtest/gtest.h>

#include <utility>

using desktop::add_ref;
using desktop::adopt;
using desktop::GRef;
using desktop::Held;

namespace {

// A plain GObject whose end the test can see.
struct Watched {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  gpointer alive = object;  // nulled when the object is finalised
  Watched() { g_object_add_weak_pointer(object, &alive); }
  ~Watched() {
    if (alive) g_object_remove_weak_pointer(object, &alive);
  }
  unsigned refs() const { return alive ? G_OBJECT(alive)->ref_count : 0; }
};

TEST(DesktopGRef, AdoptTakesOverTheReferenceAndDropsItOnce) {
  Watched w;
  {
    GRef<GObject> held = adopt(w.object);
    EXPECT_EQ(held.get(), w.object);
    EXPECT_EQ(w.refs(), 1u);
    GRef<GObject> moved = std::move(held);
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(w.refs(), 1u);
  }
  EXPECT_EQ(w.alive, nullptr);
}

TEST(DesktopGRef, AddRefHoldsItsOwnReference) {
  Watched w;
  {
    GRef<GObject> held = add_ref(w.object);
    EXPECT_EQ(w.refs(), 2u);
  }
  EXPECT_EQ(w.refs(), 1u);
  g_object_unref(w.object);
  EXPECT_EQ(w.alive, nullptr);
}

TEST(DesktopGRef, ResetDropsTheReferenceThereAndThen) {
  Watched w;
  GRef<GObject> held = adopt(w.object);
  held.reset();
  EXPECT_EQ(w.alive, nullptr);
  held.reset();  // empty: nothing more
}

TEST(DesktopGRef, NullStaysNull) {
  EXPECT_EQ(adopt<GObject>(nullptr), nullptr);
  EXPECT_EQ(add_ref<GObject>(nullptr), nullptr);
}

TEST(DesktopGRef, HeldDropsACountedValueWithItsOwnUnref) {
  int freed = 0;
  {
    auto count = [](gpointer n) { ++*static_cast<int*>(n); };
    Held<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func("abc", 3, count, &freed));
    Held<GBytes, g_bytes_unref> second(g_bytes_ref(bytes.get()));
    EXPECT_EQ(g_bytes_get_size(second.get()), 3u);
    second.reset();
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 1);
}

}  // namespace
