/*
 * Supplies the player's views with a shared text style, a configured marquee and the translated
 * word for live badges.
 */
#include "player/player_text.h"

#include "kit/kit_text.h"
#include "text/app_marquee_text.h"

namespace kestro {

AppTextStyle playerTextStyle(double size, int weight, QColor color)
{
    AppTextStyle style;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    style.lineHeight = 1.3;
    return style;
}

AppMarqueeText *makePlayerMarquee(QWidget *parent, const AppTextStyle &style)
{
    // Created without text, which the caller sets afterwards; the parent given here owns the
    // widget under Qt's object tree.
    auto *text = new AppMarqueeText({}, parent);
    text->setStartDelay(std::chrono::milliseconds(3000));
    text->setMinimumCycle(std::chrono::milliseconds(6000));
    text->setTextStyle(style);
    return text;
}

QString liveWord(const QWidget *context)
{
    return kitText(context, QStringLiteral("LIVE"), QStringLiteral("DIRECT"), QStringLiteral("EN VIVO"),
                   QStringLiteral("مباشر"));
}

} // namespace kestro
