/*
 * Completes requests of the shell's own schemes. fail_request ends one with a GIO error, and
 * finish sends an owned body as a memory stream, with status, content type and headers. Each call
 * ends the request it is given.
 */
#include "window_shell/scheme_reply.hpp"

#include <libsoup/soup.h>

#include "window_shell/gobject_ptr.hpp"

namespace talvern::window_shell {

void fail_request(WebKitURISchemeRequest* request, std::string const& text, int code) {
    // code is read as a G_IO_ERROR code, so the default is G_IO_ERROR_FAILED; the local error is
    // freed once the request has been ended with it.
    GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view media_type, std::string body,
            std::vector<std::pair<std::string, std::string>> const& headers) {
    // The body moves to the heap so the GBytes can point at its characters without a copy; the
    // free function deletes that string when the last reference to the bytes goes.
    auto* bytes = new std::string(std::move(body));
    GBytes* data = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(data));
    // The length is read before our reference to the bytes is dropped.
    gint64 const length = static_cast<gint64>(g_bytes_get_size(data));
    // The memory stream holds its own reference to the bytes, so the body stays alive while the
    // stream still needs it.
    g_bytes_unref(data);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    std::string const type(media_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // A fresh response header set, filled in the caller's order; appending keeps repeated names as
    // separate headers.
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), h);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace talvern::window_shell
