#pragma once

#include <QUrl>

namespace kestro {

// Opens web addresses in the default browser. Only http and https addresses with a host are opened;
// anything else (file:, javascript:, custom schemes) is refused.
class UrlLauncher {
public:
    static constexpr const char *serviceName = "kestro.url_launcher";

    static bool canLaunch(const QUrl &url);
    // True when the address was handed to the browser.
    bool launch(const QUrl &url) const;
};

} // namespace kestro
