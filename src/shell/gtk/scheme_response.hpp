// The answer to a request of one of the shell's own schemes (the app's, the preview's).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace shell::gtk {

struct ResponseHeader {
    const char* name;
    const char* value;  // none: the header is left out
};

// Finishes `request` with the status, the content type, the body and the given headers.
void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body,
             std::initializer_list<ResponseHeader> headers);

}  // namespace shell::gtk
