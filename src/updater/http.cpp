/*
 * Performs one blocking HTTPS GET through libcurl and turns the outcome into a response or a
 * classified error. http_get sets up a fresh handle and a Transfer on its stack; during
 * curl_easy_perform curl calls on_header, on_body and on_progress, which record what they find in
 * that Transfer. A callback can only make curl abort, so http_get reads the flags afterwards to
 * learn why, stop and slowness ahead of curl's own codes. An HTTP error status is no failure: it
 * comes back as a response with its body.
 */
#include "updater/http.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "updater/ca_bundle.hpp"

namespace updater {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// State the callbacks share with http_get for one request. request and handle are borrowed and
// must outlive the transfer; started is taken at construction, before curl_easy_perform, so name
// lookup and connecting count towards the size bound.
struct Transfer {
    const HttpRequest* request = nullptr;
    CURL* handle = nullptr;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::string body;
    bool over_limit = false;
    bool headers_done = false;
    bool stopped = false;
    std::optional<std::chrono::seconds> too_slow;  // the bound it passed
};

// Receives one header line per call, so the blank line arrives as CR LF with n == 2. Status 100 or
// 302 leaves headers_done unset because another block follows; 200 or 404 sets it. Returning
// anything but n would make curl abort.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    // The blank line closes a header block; the body follows only after the final (non-redirect) one.
    if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
        long status = 0;
        curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && !(status >= 300 && status < 400)) t->headers_done = true;
    }
    return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    // Tested before the append, so body never exceeds body_limit: with a limit of 10 and 8 bytes
    // held, a piece of 2 fits and one of 3 ends the transfer. This also covers answers that
    // announce no length.
    if (t->body.size() + n > t->request->body_limit) {
        t->over_limit = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t->body.append(data, n);
    if (t->request->on_chunk) {
        curl_off_t length = -1;
        curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        t->request->on_chunk(n, length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                            : std::nullopt);
    }
    return n;
}

// Called as the transfer polls, at least about once a second even while nothing arrives.
int on_progress(void* user, curl_off_t download_total, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->request->stop.stop_requested()) {
        t->stopped = true;
        return 1;
    }
    if (const auto& bound = t->request->size_bound) {
        // Until a length is known download_total is 0 and body_limit stands in for it, so the
        // bound can shrink once the headers arrive. With an allowance of 10 s and 100000 bytes per
        // second, 5000000 announced bytes add 50000 ms, 60 s in all. bytes_per_second is a divisor
        // and must not be 0.
        const std::uint64_t size = download_total > 0 ? static_cast<std::uint64_t>(download_total) : t->request->body_limit;
        const auto allowed = bound->allowance + std::chrono::milliseconds(size * 1000 / bound->bytes_per_second);
        if (std::chrono::steady_clock::now() - t->started > allowed) {
            t->too_slow = std::chrono::ceil<std::chrono::seconds>(allowed);
            return 1;
        }
    }
    return 0;
}

HttpError error(HttpError::Kind kind, std::string description) { return HttpError{kind, std::move(description)}; }
HttpError stopped() { return error(HttpError::Kind::Stopped, "the request was stopped"); }

}  // namespace

// Leaves body_limit at its default and size_bound, on_chunk and stop unset; a caller that needs
// them sets them on the result.
HttpRequest request_over(const Network& network, std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeouts = request_timeouts(network);
    request.ca_file = network.ca_file;
    return request;
}

std::expected<HttpResponse, HttpError> http_get(const HttpRequest& request) {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    if (request.stop.stop_requested()) return std::unexpected(stopped());
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return std::unexpected(error(HttpError::Kind::Build, "builder error"));
    CURL* h = handle.get();
    Transfer transfer;
    transfer.request = &request;
    transfer.handle = h;

    const std::string user_agent(kUserAgent);
    const std::string_view roots = ca_bundle();
    // CURL_BLOB_NOCOPY leaves curl reading the bytes behind roots, so they must stay in place
    // until the transfer has ended.
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    // The chain stops at the first option curl refuses, and no request goes out with a partial
    // set-up. The https limit is repeated for redirects, NOPROGRESS must be 0 or on_progress is
    // not called, and NOSIGNAL keeps curl from using signals, which matters with several threads.
    bool ok = curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str()) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeouts.connect.count())) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeouts.total.count())) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit)) == CURLE_OK &&
              // No system store: only the compiled-in roots (or a test build's own CA) are trusted.
              curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
              (request.ca_file.empty() ? curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob)
                                       : curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str())) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    if (request.timeouts.total.count() == 0) {
        // Packages: no total limit, but a stalled transfer still ends.
        ok = ok && curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L) == CURLE_OK;
    }
    if (!ok) return std::unexpected(error(HttpError::Kind::Build, "builder error"));

    CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) {
        HttpResponse response;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(transfer.body);
        return response;
    }
    // An abort from on_progress gives the same curl code for both causes, so the flags decide
    // before rc is looked at.
    if (transfer.stopped) return std::unexpected(stopped());
    if (transfer.too_slow)
        return std::unexpected(error(HttpError::Kind::TooSlow, "the transfer did not end within the " +
                                                                   std::to_string(transfer.too_slow->count()) +
                                                                   " s that its size allows"));
    long redirects = 0;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
    // An unsupported scheme counts as a redirect error only after a hop, such as https leading to
    // http; on the first address it falls through to the Send error.
    if (rc == CURLE_TOO_MANY_REDIRECTS || (rc == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0)) {
        const char* concerned = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &concerned);
        if (!concerned) curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &concerned);
        return std::unexpected(error(HttpError::Kind::Redirect, std::string("error following redirect for url (") +
                                                                    (concerned ? concerned : request.url.c_str()) + ")"));
    }
    // A time-out stays a Send error even when the body had begun. Other failures after the final
    // headers, and a body that is too large, are Body errors.
    if (transfer.over_limit || rc == CURLE_FILESIZE_EXCEEDED ||
        (transfer.headers_done && rc != CURLE_OPERATION_TIMEDOUT))
        return std::unexpected(error(HttpError::Kind::Body, "error decoding response body"));
    return std::unexpected(error(HttpError::Kind::Send, "error sending request for url (" + request.url + ")"));
}

}  // namespace updater
