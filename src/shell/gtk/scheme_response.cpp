/*
 * Wraps a body held in memory in a stream and finishes the scheme request with it; the header's
 * template overload ends here too.
 */
#include "shell/gtk/scheme_response.hpp"

#include "shell/glib_ptr.hpp"

namespace shell::gtk {

void respond(WebKitURISchemeRequest* request, int status, std::string_view content_type, GBytes* body,
             std::initializer_list<ResponseHeader> headers) {
    // Drops the caller's reference on return; the stream holds its own, so the bytes last as long
    // as it does.
    GOwned<GBytes, g_bytes_unref> bytes(body);
    GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
    // A string_view need not end in a null byte, which the C call below relies on.
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    SoupMessageHeaders* sent = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps repeats: a name listed twice stays as two headers.
    for (const auto& header : headers)
        if (header.value) soup_message_headers_append(sent, header.name, header.value);
    webkit_uri_scheme_response_set_http_headers(response.get(), sent);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace shell::gtk
