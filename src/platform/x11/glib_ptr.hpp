/*
 * Pairs each kind of GLib pointer with a stateless deleter through a unique_ptr alias, so the
 * matching release call is fixed by the type.
 */
#pragma once
// Owners for GLib objects and allocations, so flow code never frees by hand.
#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace vellumo::platform::x11 {

template <class T>
struct GObjectUnref {
  // Drops one reference only: the object lives on while others hold theirs, so the pointer must
  // own the reference it is given.
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GVariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GKeyFileDeleter {
  void operator()(GKeyFile* k) const {
    if (k) g_key_file_free(k);
  }
};
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;

struct GSourceDeleter {
  void operator()(GSource* s) const {
    if (s) {
      // Unref alone would leave an attached source running, since its context holds a reference
      // too; destroying it first detaches it, so its callback isn't dispatched again.
      g_source_destroy(s);
      g_source_unref(s);
    }
  }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceDeleter>;

}  // namespace vellumo::platform::x11
