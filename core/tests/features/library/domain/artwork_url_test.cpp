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
