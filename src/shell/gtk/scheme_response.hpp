// The answer to a request of one of the shell's own schemes (the app's, the preview's).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <webkit2/webkit2.h>

namespace shell::gtk {

struct ResponseHeader {
    const char* name;
    const char* value;  // none: the header is left out
};

// Finishes `request` with the status, the content type, the body's bytes (taken) and the given headers.
void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
             std::initializer_list<ResponseHeader> headers);

// The same with a body that owns its bytes (a string, a decoded asset in pages of its own): the bytes keep it,
// without a copy, until the engine has read them.
template <class Body>
void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, Body body,
             std::initializer_list<ResponseHeader> headers) {
    auto* owned = new Body(std::move(body));
    respond(request, status, content_type,
            g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer p) { delete static_cast<Body*>(p); },
                                       owned),
            headers);
}

}  // namespace shell::gtk
