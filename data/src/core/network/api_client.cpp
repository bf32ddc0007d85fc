#include "core/network/api_client.h"

#include "kestro/build_config.h"

#include <QUrl>

namespace kestro {

HttpClientConfig ApiClient::defaultConfig()
{
    HttpClientConfig config;
    QString base = QStringLiteral(KESTRO_SERVICE_BASE_URL);
    // A deployment (or a test bench with a stand-in of the service) may point the program at another
    // instance of the service; only a web address with a host is taken.
    const QString chosen = qEnvironmentVariable("KESTRO_SERVICE_BASE_URL");
    const QUrl url(chosen);
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty())
        base = chosen;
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
