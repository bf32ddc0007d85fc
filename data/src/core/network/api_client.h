#pragma once

#include "core/network/http_client.h"
#include "core/network/web_service_client.h"

namespace kestro {

// The application's one HTTP client, configured for the maker's web service: its base address
// (a build configuration value) followed by "/api/v1", connect time-out 10 s, receive time-out 20 s,
// answers read whole up to 16 MiB (HttpClientConfig::maxBodyBytes), no default headers. Playlist
// providers are reached through the same client with absolute addresses and budgets of their own.
class ApiClient {
public:
    ApiClient();
    explicit ApiClient(HttpClientConfig config); // tests point it at a stand-in and shorten the time-outs

    static HttpClientConfig defaultConfig();

    HttpClient &client() { return _client; }
    // The typed requests of the maker's service, over client().
    WebServiceClient &service() { return _service; }

private:
    HttpClient _client;
    WebServiceClient _service;
};

} // namespace kestro
