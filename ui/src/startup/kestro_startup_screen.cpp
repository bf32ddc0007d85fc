#include "startup/kestro_startup_screen.h"

#include "core/theme/app_theme_context.h"
#include "identity/kestro_wordmark.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace kestro {

namespace {

constexpr QRgb kBackground = 0xFF020716;
constexpr QRgb kMessageColor = 0xFFAAB4C8;
constexpr double kWordmarkLineHeight = 1.05; // the wordmark's line height
// The spinner turns 6 degrees a frame. Its first turn waits a little after the screen shows: the
// screen is usually a window's first frame, the largest one the window system takes, and a repaint
// right behind it would have to wait until the window system has taken it all.
constexpr int kTurnInterval = 16;
constexpr int kFirstTurnDelay = 150;

} // namespace

KestroStartupLayout KestroStartupLayout::compute(QSizeF window, double messageHeight)
{
    KestroStartupLayout l;
    const double w = std::max(0.0, window.width());
    const double h = std::max(0.0, window.height());
    l.shortForm = h < shortBelowHeight;
    l.logoSize = l.shortForm ? 80 : std::clamp(std::min(w, h), 150.0, 220.0);
    l.wordmarkHeight = l.shortForm ? 30 : 42;
    l.wordmarkBoxWidth = l.shortForm ? 220 : 300;
    const double afterLogo = l.shortForm ? 10 : 24;
    const double afterMessage = l.shortForm ? 12 : 32;
    const double wordmarkBoxHeight = l.wordmarkHeight * kWordmarkLineHeight;

    double y = 0;
    l.logo = QRectF((w - l.logoSize) / 2, y, l.logoSize, l.logoSize);
    y += l.logoSize + afterLogo;
    l.wordmark = QRectF((w - l.wordmarkBoxWidth) / 2, y, l.wordmarkBoxWidth, wordmarkBoxHeight);
    y += wordmarkBoxHeight + 8;
    l.message = QRectF(0, y, w, messageHeight);
    y += messageHeight + afterMessage;
    l.spinner = QRectF((w - spinnerSize) / 2, y, spinnerSize, spinnerSize);
    y += spinnerSize;
    l.columnHeight = y;
    // The column is as wide as the window; only its height may need scaling down.
    const double widest = std::max({l.logoSize, l.wordmarkBoxWidth, spinnerSize});
    double scale = 1;
    if (l.columnHeight > h && l.columnHeight > 0)
        scale = h / l.columnHeight;
    if (widest > w && widest > 0)
        scale = std::min(scale, w / widest);
    l.scale = std::max(0.0, scale);
    return l;
}

KestroStartupScreen::KestroStartupScreen(QImage logo, QString message, QWidget *parent)
    : QWidget(parent), _logo(std::move(logo)), _message(std::move(message)), _spin(new QTimer(this)),
      _shortWordmark(new KestroWordmark(30, Qt::AlignCenter, this)),
      _tallWordmark(new KestroWordmark(42, Qt::AlignCenter, this))
{
    _shortWordmark->hide();
    _tallWordmark->hide();
    setObjectName(QStringLiteral("kestro-startup-screen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus); // holds the focus while it covers the window
    _spin->setInterval(kTurnInterval);
    connect(_spin, &QTimer::timeout, this, [this] {
        if (_spin->interval() != kTurnInterval)
            _spin->setInterval(kTurnInterval);
        _phase = (_phase + 6) % 360;
        update(spinnerArea(currentLayout()));
    });
}

void KestroStartupScreen::setMessage(const QString &message)
{
    if (_message == message)
        return;
    _message = message;
    update();
}

QFont KestroStartupScreen::messageFont() const
{
    return AppThemeContext::textTheme(this).titleMedium.font();
}

double KestroStartupScreen::messageHeight() const
{
    const AppTextStyle style = AppThemeContext::textTheme(this).titleMedium;
    const QFontMetricsF metrics(style.font());
    const double lines = std::max(1.0, std::ceil(metrics.horizontalAdvance(_message) / std::max(1, width())));
    return lines * std::max(style.lineHeightPixels(), metrics.height());
}

KestroStartupLayout KestroStartupScreen::currentLayout() const
{
    return KestroStartupLayout::compute(size(), messageHeight());
}

bool KestroStartupScreen::spinning() const
{
    return _spin->isActive();
}

void KestroStartupScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _spin->start(kFirstTurnDelay);
}

void KestroStartupScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _spin->stop();
}

void KestroStartupScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        update();
}

QRect KestroStartupScreen::spinnerArea(const KestroStartupLayout &l) const
{
    const QRectF box = rect();
    const double columnWidth = box.width();
    const QPointF origin(box.center().x() - columnWidth * l.scale / 2, box.center().y() - l.columnHeight * l.scale / 2);
    const QRectF spinner(origin + l.spinner.topLeft() * l.scale, l.spinner.size() * l.scale);
    // Antialiased edges and round caps reach a little past the arc's square.
    return spinner.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void KestroStartupScreen::paintStill(QPainter &painter, const KestroStartupLayout &l) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    painter.fillRect(box, QColor::fromRgba(kBackground));
    // The glow sits slightly above the middle; its radius is a share of the shorter side.
    const QPointF centre(box.center().x(), box.center().y() - 0.12 * box.height() / 2);
    QRadialGradient glow(centre, 0.9 * std::min(box.width(), box.height()));
    glow.setColorAt(0, QColor::fromRgba(0x3D0A8DFF));
    glow.setColorAt(0.45, QColor::fromRgba(0x1A2858F4));
    glow.setColorAt(1, QColor::fromRgba(0x00020716));
    painter.fillRect(box, glow);

    const double columnWidth = box.width();
    painter.translate(box.center().x() - columnWidth * l.scale / 2, box.center().y() - l.columnHeight * l.scale / 2);
    painter.scale(l.scale, l.scale);

    if (!_logo.isNull()) {
        // The logo keeps its proportions inside its square.
        const QSizeF fitted = QSizeF(_logo.size()).scaled(l.logo.size(), Qt::KeepAspectRatio);
        const QRectF target(l.logo.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawImage(target, _logo);
    }
    (l.shortForm ? _shortWordmark : _tallWordmark)->line().paint(painter, l.wordmark, Qt::AlignCenter);

    const AppTextStyle style = AppThemeContext::textTheme(this).titleMedium;
    painter.setFont(style.font());
    painter.setPen(QColor::fromRgba(kMessageColor));
    painter.drawText(l.message, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _message);
}

void KestroStartupScreen::paintEvent(QPaintEvent *)
{
    const KestroStartupLayout l = currentLayout();
    // Painted straight into the window, only where Qt asks for it: the first frame draws the whole
    // screen once, and a turn of the spinner repaints its own square, over the same background.
    QPainter painter(this);
    painter.save();
    paintStill(painter, l);
    painter.restore();

    const QRectF box = rect();
    const double columnWidth = box.width();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - columnWidth * l.scale / 2, box.center().y() - l.columnHeight * l.scale / 2);
    painter.scale(l.scale, l.scale);
    // The spinner: a turning three-quarter arc in the accent colour.
    QPen pen(AppThemeContext::appTokens(this).accent, KestroStartupLayout::spinnerStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = KestroStartupLayout::spinnerStroke / 2;
    painter.drawArc(l.spinner.adjusted(inset, inset, -inset, -inset), -_phase * 16, 270 * 16);
}

} // namespace kestro
