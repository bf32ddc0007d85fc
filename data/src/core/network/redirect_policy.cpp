#include "core/network/redirect_policy.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kestro {

void applyRedirectPolicy(QNetworkRequest &request, bool authorized)
{
    // A bearer token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         authorized ? QNetworkRequest::SameOriginRedirectPolicy
                                    : QNetworkRequest::UserVerifiedRedirectPolicy);
}

void decideRedirects(QNetworkReply *reply)
{
    // Only a user-verified redirect waits for our answer; the network layer follows same-origin ones
    // itself, and a second go-ahead would start the redirected request twice.
    if (reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt()
        != QNetworkRequest::UserVerifiedRedirectPolicy)
        return;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        const QString scheme = target.scheme().toLower();
        if ((scheme == u"http" || scheme == u"https") && !target.host().isEmpty())
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
}

bool isFollowedRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

} // namespace kestro
