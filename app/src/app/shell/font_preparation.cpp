#include "app/shell/font_preparation.h"

#include "services/font_readiness.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <utility>

namespace kestro {

namespace {

// The letters, digits and signs of channel names, programme titles and times, and the marks that
// isolate a name's direction (which the text font lacks: they make its fallback font's engine).
const QString &sampleText()
{
    static const QString text = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 "
                                               ".,:;!?'\"-+&/()[]|%#@ \u2068\u2069");
    return text;
}

} // namespace

FontPreparation::FontPreparation(std::vector<QFont> fonts, QObject *parent)
    : QObject(parent), _fonts(std::move(fonts)), _prepare(&FontPreparation::drawSample)
{
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &FontPreparation::step);
}

FontPreparation::~FontPreparation()
{
    end();
}

void FontPreparation::end()
{
    if (std::exchange(_running, false))
        FontReadiness::instance().preparationEnded(isDone());
}

void FontPreparation::start(std::chrono::milliseconds delay, std::chrono::milliseconds interval)
{
    if (_started)
        return;
    _started = true;
    _interval = interval;
    if (isDone()) {
        emit finished();
        return;
    }
    _running = true;
    FontReadiness::instance().preparationStarted();
    _timer.start(delay);
}

void FontPreparation::step()
{
    if (isDone())
        return;
    _prepare(_fonts[_next]);
    ++_next;
    if (isDone()) {
        end();
        emit finished();
        return;
    }
    _timer.start(_interval);
}

void FontPreparation::drawSample(const QFont &font)
{
    QTextLayout layout(sampleText(), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // The window's backing store format: the glyphs cached here are the ones its painting uses.
    QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace kestro
