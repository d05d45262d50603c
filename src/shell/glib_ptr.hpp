// Owners of what GLib hands out (a reference, an allocation, a list): released once, when the owner ends.
#pragma once

#include <memory>

#include <glib-object.h>

namespace shell {

// Calls `Release`, the release function of the handle's own library.
template <auto Release>
struct Released {
    template <class T>
    void operator()(T* handle) const {
        Release(handle);
    }
};

// A handle released by its library's function: GOwned<GBytes, g_bytes_unref>.
template <class T, auto Release>
using GOwned = std::unique_ptr<T, Released<Release>>;

// A reference to a GObject (a widget, a view, a stream).
template <class T>
using GPtr = GOwned<T, g_object_unref>;

// A string GLib allocated.
using GChars = GOwned<char, g_free>;

// A string array GLib allocated (g_strfreev).
using GStrv = GOwned<char*, g_strfreev>;

}  // namespace shell
