/*
 * Filters addresses before the desktop opens them; launch() runs canLaunch() itself.
 */
#include "plugins/url_launcher/url_launcher.h"

#include <QDesktopServices>

namespace kestro {

bool UrlLauncher::canLaunch(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool UrlLauncher::launch(const QUrl &url) const
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}

} // namespace kestro
