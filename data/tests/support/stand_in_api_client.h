#pragma once

#include "core/network/api_client.h"
#include "testing/web_service_stand_in.h"

#include <chrono>

namespace kestro::testing {

// The service client's configuration pointed at a stand-in, with a receive time-out short enough for
// stalled answers to fail fast.
inline HttpClientConfig standInConfig(const WebServiceStandIn &service,
                                      std::chrono::milliseconds receiveTimeout = std::chrono::seconds(2))
{
    HttpClientConfig config = ApiClient::defaultConfig();
    config.baseUrl = service.baseUrl();
    config.receiveTimeout = receiveTimeout;
    return config;
}

} // namespace kestro::testing
