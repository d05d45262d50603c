// The updater's HTTP client: GET over HTTPS only, its own User-Agent, compiled-in roots, time-outs and a
// body-size limit of ours. A new client per request keeps nothing between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "updater/addresses.hpp"

namespace updater {

struct HttpResponse {
    long status = 0;
    std::string body;
};

struct HttpError {
    enum class Kind { Build, Send, Redirect, Body, Stopped, TooSlow };
    Kind kind = Kind::Send;
    // "builder error", "error sending request for url (…)", "error following redirect for url (…)",
    // "error decoding response body", "the request was stopped", "the transfer did not end within …"
    std::string description;
};

// Called for every received piece of the body: its size and the announced total (Content-Length), if any.
using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

struct HttpRequest {
    std::string url;
    std::size_t body_limit = kManifestBodyLimit;
    Timeouts timeouts;
    // PEM file trusted in place of the compiled-in roots; none: those roots.
    std::string ca_file;
    // A time limit that grows with the announced size, for transfers that have no fixed one.
    std::optional<SizeBound> size_bound;
    ChunkCallback on_chunk;
    // Ends the transfer (within about a second: the client looks at it as it polls).
    std::stop_token stop;
};

// A feed or manifest request for `url` over `network`: its time-outs and the roots it trusts.
HttpRequest request_over(const Network& network, std::string url);

std::expected<HttpResponse, HttpError> http_get(const HttpRequest& request);

}  // namespace updater
