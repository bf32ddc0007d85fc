#include "core/network/api_client.h"

#include "kestro/build_config.h"

namespace kestro {

HttpClientConfig ApiClient::defaultConfig()
{
    HttpClientConfig config;
    QString base = QStringLiteral(KESTRO_SERVICE_BASE_URL);
    while (base.endsWith(u'/'))
        base.chop(1);
    config.baseUrl = base + QStringLiteral("/api/v1");
    config.connectTimeout = std::chrono::seconds(10);
    config.receiveTimeout = std::chrono::seconds(20);
    return config;
}

ApiClient::ApiClient() : ApiClient(defaultConfig()) {}

ApiClient::ApiClient(HttpClientConfig config) : _client(std::move(config)), _service(_client) {}

} // namespace kestro
