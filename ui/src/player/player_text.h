#pragma once

#include "core/theme/app_theme.h"

class QWidget;

namespace kestro {

class AppMarqueeText;

// A text style of the player's views: size, weight and colour with a line height of 1.3.
AppTextStyle playerTextStyle(double size, int weight, QColor color = Qt::white);

// The scrolling one-line text of the player's views: starts after 3 s, loops at least every 6 s.
AppMarqueeText *makePlayerMarquee(QWidget *parent, const AppTextStyle &style);

// The word of the live badges in the language of context's window ("LIVE").
QString liveWord(const QWidget *context);

} // namespace kestro
