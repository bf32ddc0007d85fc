#include "features/library/domain/artwork_url.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kestro;

TEST(ArtworkUrls, CleansProviderValues)
{
    const QUrl base(QStringLiteral("http://srv:8080/player_api.php?username=u&password=p#top"));
    struct Case {
        QJsonValue value;
        QUrl base;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral(" http://a/x.jpg "), {}, {QStringLiteral("http://a/x.jpg")}},
        {QStringLiteral("[\"http://a/x.jpg\", \"http://a/x.jpg\", \"https://b/y.png\"]"), {},
         {QStringLiteral("http://a/x.jpg"), QStringLiteral("https://b/y.png")}},
        {QStringLiteral("[http://a/x.jpg, http://b/y.jpg]"), {},
         {QStringLiteral("http://a/x.jpg"), QStringLiteral("http://b/y.jpg")}},
        {QStringLiteral("\"http:\\/\\/a\\/q.jpg\""), {}, {QStringLiteral("http://a/q.jpg")}},
        {QStringLiteral("\"broken"), {}, {}},
        {QStringLiteral("\""), {}, {}},
        {QStringLiteral("//cdn/x.jpg"), {}, {QStringLiteral("https://cdn/x.jpg")}},
        {QStringLiteral("//cdn/x.jpg"), base, {QStringLiteral("http://cdn/x.jpg")}},
        {QStringLiteral("/img/x.jpg"), base, {QStringLiteral("http://srv:8080/img/x.jpg")}},
        {QStringLiteral("img/x.jpg"), base, {QStringLiteral("http://srv:8080/img/x.jpg")}},
        {QStringLiteral("/img/x.jpg"), {}, {}},
        {QStringLiteral("null"), base, {}},
        {QStringLiteral("N/A"), base, {}},
        {QStringLiteral("0"), base, {}},
        {QString(), base, {}},
        {QStringLiteral("ftp://a/x"), {}, {}},
        {QStringLiteral("http:///nohost.jpg"), {}, {}},
        {QStringLiteral("http:\\/\\/a\\/x.jpg?w=1&amp;h=2"), {}, {QStringLiteral("http://a/x.jpg?w=1&h=2")}},
        {QStringLiteral("http://a/x.jpg?w=1&#38;h=2"), {}, {QStringLiteral("http://a/x.jpg?w=1&h=2")}},
        {QStringLiteral("HTTP://A:80/my poster.jpg"), {}, {QStringLiteral("http://a/my%20poster.jpg")}},
        {QJsonArray{QStringLiteral("http://a/1.jpg"), 5, QJsonArray{QStringLiteral("http://a/2.jpg")},
                    QStringLiteral("http://a/1.jpg")},
         {}, {QStringLiteral("http://a/1.jpg"), QStringLiteral("http://a/2.jpg")}},
        {42, {}, {}},
        {QJsonValue::Null, {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(artworkUrls(c.value, c.base), c.expected) << c.value.toVariant().toString().toStdString();

    EXPECT_EQ(artworkUrl(QStringLiteral("[null, \"https://a/b.jpg\"]")), QStringLiteral("https://a/b.jpg"));
    EXPECT_EQ(artworkUrl(QStringLiteral("/relative.jpg")), std::nullopt);
}

// The details and the stored records read an address handed on once more: it must come back as it is,
// however often the provider escaped it and whatever decoding the address brings to light.
TEST(ArtworkUrls, AddressesHandedOnReadBackUnchanged)
{
    const QUrl base(QStringLiteral("http://srv:8080/panel/"));
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"http://a/x.jpg?w=1&amp;amp;h=2", "http://a/x.jpg?w=1&h=2"},
        {"http://a/x.jpg?w=1&#38;amp;h=2&amp;#38;v=3", "http://a/x.jpg?w=1&h=2&v=3"},
        {"http:\\\\/\\/a/x.jpg", "http://a/x.jpg"},
        {"http://a/x.jpg?w=1&am%70;h=2&%61mp;v=3", "http://a/x.jpg?w=1&h=2&v=3"},
        {"http://a/x.jpg?w=1&amp%3Bh=2", "http://a/x.jpg?w=1&amp%3Bh=2"},
        {" http://2g?:/a/x.jpg?w=2g},{ht},{httpg\\\"\"amp;hg?w=2g?&amp;h=2 &amp;amp;hj2 ",
         "http://2g?:/a/x.jpg?w=2g%7D,%7Bht%7D,%7Bhttpg%5C%22%22amp;hg?w=2g?&h=2%20&hj2"},
    };
    for (const auto &c : cases) {
        const QStringList urls = artworkUrls(c.text, base);
        EXPECT_EQ(urls, QStringList{c.expected}) << c.text.toStdString();
        EXPECT_EQ(artworkUrls(QJsonArray::fromStringList(urls), base), urls) << c.text.toStdString();
    }
}

TEST(ArtworkUrls, DeeplyNestedBracketsEndWithoutExhaustingTheStack)
{
    // Neither valid JSON (too deep) nor a sane list: each level would otherwise recurse once more.
    const int depth = 200000;
    const QString hostile = QString(depth, u'[') + QStringLiteral("http://a/x.jpg") + QString(depth, u']');
    EXPECT_TRUE(artworkUrls(hostile).isEmpty());

    QJsonArray nested{QStringLiteral("http://a/deep.jpg")};
    for (int i = 0; i < 500; ++i)
        nested = QJsonArray{nested};
    EXPECT_TRUE(artworkUrls(nested).isEmpty());

    // A few levels, as providers send them, still work.
    EXPECT_EQ(artworkUrls(QStringLiteral("[[\"http://a/x.jpg\"]]")), QStringList{QStringLiteral("http://a/x.jpg")});
}

// Repeats go across nesting levels and texts alike; the first occurrence keeps its place.
TEST(ArtworkUrls, RepeatsGoWhereverTheyStand)
{
    const QJsonArray value{QStringLiteral("http://a/1.jpg"),
                           QJsonArray{QStringLiteral("http://b/2.jpg"), QStringLiteral("http://a/1.jpg")},
                           QStringLiteral(R"(["http://b/2.jpg","http://c/3.jpg","http://a:80/1.jpg"])"),
                           QStringLiteral("[http://c/3.jpg, http://d/4.jpg]")};
    EXPECT_EQ(artworkUrls(value), (QStringList{"http://a/1.jpg", "http://b/2.jpg", "http://c/3.jpg", "http://d/4.jpg"}));
}

namespace {

// What the address parser makes of a text (the long way every address used to take).
std::optional<QString> parsedAddress(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return normalizedUrlText(url);
}

} // namespace

// Addresses taken as they stand must be exactly what the parser gives; the others still take the parse.
TEST(ArtworkUrls, PlainAddressesAreTakenAsTheParserWouldGiveThem)
{
    const QStringList plain{
        "http://a/x.jpg", "https://image.tmdb.example/t/p/w600/poster1.jpg", "http://a", "http://a.b-c.d9/?",
        "https://cdn.example/img?w=500&h=750;x=(1)*2,3+4:5@6!$~", "http://a/b/../c/./d", "http://a//x.jpg",
        "http://a.example/p?u=http://b/c", "http://x1.y2/A_B-C.JPG",
    };
    for (const QString &text : plain) {
        EXPECT_TRUE(isPlainHttpAddress(text)) << text.toStdString();
        EXPECT_TRUE(isPlainHttpAddress(text.toStdString())) << text.toStdString();
        EXPECT_EQ(artworkUrls(text), QStringList{text}) << text.toStdString();
        EXPECT_EQ(parsedAddress(text), text) << text.toStdString();
    }
    const QStringList parsed{
        "HTTP://a/x.jpg", "http://A/x.jpg", "http://a:80/x.jpg", "http://a:8080/x.jpg", "http://u:p@a/x.jpg",
        "http://1.2.3.4/x.jpg", "http://1.2.3/x.jpg", "http://xn--bcher-kva.example/x", "http://a..b/x",
        "http://-a/x", "http://a./x", "http://a/my poster.jpg", "http://a/%7e.jpg", "http://a/x.jpg#top",
        "http://a/x.jpg?w=1&amp;h=2", "http://a/[x].jpg", "http://a/x'y.jpg", "http://a/x\"y.jpg",
        "http://a/\xC3\xA9.jpg", "http://a/x\\y.jpg", "http://a/{x}|^`<>", "http:///x.jpg", "http://",
        "ftp://a/x.jpg", "http://a/x\tb",
        // A character to escape after whole blocks of plain ones.
        "http://a/abcdefg%.jpg", "http://a/abcdefghijklmno\x7f", "http://a/abcdefghijklmn\xE4\xB8\xAD.jpg",
        "http://a/abcdefghijklmnopqrstuv}", "http://a/abcdefghijklmnop&amp;q=1",
    };
    for (const QString &text : parsed) {
        EXPECT_FALSE(isPlainHttpAddress(text)) << text.toStdString();
        EXPECT_FALSE(isPlainHttpAddress(text.toStdString())) << text.toStdString();
        const auto expected = parsedAddress(text.contains(u"&amp;") ? QString(text).replace("&amp;", "&") : text);
        EXPECT_EQ(artworkUrls(text), expected ? QStringList{*expected} : QStringList{}) << text.toStdString();
    }
}

// Generated addresses over every character class that matters: whenever one is taken as it stands, the
// parser gives the same text. The UTF-8 form of each is told as its UTF-16 form is (a quarter have long
// paths, read in whole blocks, and a quarter long hosts).
TEST(ArtworkUrls, GeneratedPlainAddressesMatchTheParser)
{
    const QString hostCharacters = QStringLiteral("ab0.-Xz9");
    const QString pathCharacters = QStringLiteral("aZ09-._~!$&()*+,;=:@/?");
    const QString otherCharacters = QStringLiteral("'#%[] \"<>\\^`{|}\x7f\xe9");
    quint32 seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    int taken = 0;
    for (int i = 0; i < 40000; ++i) {
        QString text = next(2) ? QStringLiteral("http://") : QStringLiteral("https://");
        // A host of up to eight characters, or one of plain labels up to 80 long, now and then of
        // two hyphens or an encoded name.
        if (next(4) != 0) {
            for (int n = 1 + next(8); n > 0; --n)
                text += hostCharacters[next(int(hostCharacters.size()))];
        } else {
            const QStringList labels{"a", "b9", "x-y", "xn--p1ai", "c--d", "cdn", "0"};
            for (int n = 1 + next(40); text.size() < 8 + n;)
                text += labels[next(int(labels.size()))] + (next(3) ? "." : "");
            text += QStringLiteral("ab");
        }
        for (int n = next(12) + (next(4) == 0 ? next(48) : 0); n > 0; --n) {
            const QString &from = next(16) ? pathCharacters : otherCharacters;
            text += from[next(int(from.size()))];
        }
        const bool plain = isPlainHttpAddress(text);
        ASSERT_EQ(isPlainHttpAddress(text.toStdString()), plain) << text.toStdString();
        if (!plain)
            continue;
        ++taken;
        ASSERT_EQ(parsedAddress(text), text) << text.toStdString();
    }
    EXPECT_GT(taken, 800);
}
