#include "core/database/profile_secret_redactor.h"

#include <gtest/gtest.h>

using namespace kestro;

TEST(ProfileSecretRedactor, ReplacesWholeComponentsAndRestoresExactly)
{
    const ProfileSecretRedactor redactor(SourceProfileSecret{"alice", "p+ss/w", "TOK"});
    struct Case {
        const char *address;
        bool changed;
    };
    const Case cases[] = {
        {"http://prov.example:8080/live/alice/p%2Bss%2Fw/123.ts", true},        // encoded segment
        {"http://prov.example/alice/p+ss/w/1.ts", true},                         // raw user name only
        {"http://prov.example/get.php?username=alice&password=p%2Bss%2Fw&type=m3u_plus", true},
        {"http://alice:p%2Bss%2Fw@prov.example/x", true},                        // user information
        {"http://prov.example/x?token=TOK&k#alice", true},                       // fragment kept as is
        {"http://prov.example/alice2/xalice/?q=alicex", false},                  // parts only
        {"http://alice.example/?alice", false},                                  // host and bare key
        {"/live/alice/TOK/\u0001u.ts", true},                                    // marker already present
        {"", false},
    };
    for (const Case &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        const QString stored = redactor.redact(address);
        EXPECT_EQ(stored != address, c.changed) << c.address;
        if (c.changed) {
            EXPECT_FALSE(stored.contains("TOK")) << c.address;
            EXPECT_FALSE(stored.contains("p%2Bss")) << c.address;
            EXPECT_FALSE(QString(stored).remove("alice.example").contains("/alice/")) << c.address;
        }
        EXPECT_EQ(redactor.restore(stored), address) << c.address;
    }
    EXPECT_EQ(redactor.redact(QStringLiteral("http://h/get.php?username=alice&password=x")),
              QStringLiteral("http://h/get.php?username=\u0001u&password=x"));
}

TEST(ProfileSecretRedactor, WithoutSecretsNothingChanges)
{
    const ProfileSecretRedactor none(SourceProfileSecret{std::nullopt, QString(""), std::nullopt});
    EXPECT_TRUE(none.isEmpty());
    const QString address = QStringLiteral("http://h/u/p/1.ts");
    EXPECT_EQ(none.redact(address), address);
    EXPECT_EQ(none.restore(address), address);
    EXPECT_EQ(none.redact(std::optional<QString>()), std::nullopt);
}
