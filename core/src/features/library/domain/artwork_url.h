#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string_view>

namespace kestro {

// Turns a provider's raw artwork value into clean absolute http(s) addresses: lists, JSON array
// texts (or bracketed lists that are not JSON), quoted texts, HTML-escaped and "\/"-escaped texts,
// protocol-relative ("//cdn/x.jpg") and, with a base address, relative paths. Repeats are dropped,
// first occurrence first. "null", "N/A", "0" and the empty text give nothing. An empty base means none.
QStringList artworkUrls(const QJsonValue &value, const QUrl &baseUri = QUrl());

// The first address of artworkUrls(value) without a base address.
std::optional<QString> artworkUrl(const QJsonValue &value);

// Whether `text` is an absolute http(s) address that artworkUrls hands on exactly as it stands: lower-case
// scheme and host names, no port or user, and a path and query of characters that need no escaping.
// Answers no for many addresses that are fine; those take the full parse.
bool isPlainHttpAddress(QStringView text);
// The same for a text in UTF-8.
bool isPlainHttpAddress(std::string_view utf8);

// The text form of an address as it is handed on: fully encoded, without the scheme's default port.
QString normalizedUrlText(QUrl url);

} // namespace kestro
