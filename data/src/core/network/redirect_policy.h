#pragma once

class QNetworkReply;
class QNetworkRequest;

namespace kestro {

// How provider and service requests follow redirects. A request with an Authorization header follows
// only redirects to its own origin; any other follows every redirect to an http or https address with a
// host, also from https to http, as providers move playlists and guides to plain addresses.
void applyRedirectPolicy(QNetworkRequest &request, bool authorized);
// Decides each redirect of a reply made from such a request; one elsewhere aborts the reply.
void decideRedirects(QNetworkReply *reply);
// The statuses that are followed as redirects; a 304 is the answer to a conditional request.
bool isFollowedRedirectStatus(int status);

} // namespace kestro
