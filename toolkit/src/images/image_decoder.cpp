/*
 * Turns encoded bytes into an image or an error text, rendering SVG documents through QSvgRenderer
 * and reading other formats through QImageReader. Sizes are checked before the image is rendered
 * or read, and failures come back as a null image with a text.
 */
#include "images/image_decoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace kestro {

namespace {

// Bitmaps and rendered SVGs both stop here: a document that asks for a giant canvas fails instead of
// taking the memory.
constexpr int maximumSide = 8192;

DecodedImage failure(const QString &text)
{
    return DecodedImage{QImage(), text};
}

DecodedImage decodeSvg(const QByteArray &bytes, int width)
{
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return failure(QStringLiteral("Invalid SVG document"));
    // The view box gives the proportions; the default size stands in when it is empty. An empty
    // size must not get past here, as the height below divides by the width.
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty())
        natural = renderer.defaultSize();
    if (natural.isEmpty())
        return failure(QStringLiteral("SVG document without a size"));
    const double targetWidth = width > 0 ? double(width) : natural.width();
    // A 200 x 100 document asked for at width 50 becomes 50 x 25. A very flat one still gets one
    // row.
    const QSize size(qMax(1, int(std::lround(targetWidth))),
                     qMax(1, int(std::lround(targetWidth * natural.height() / natural.width()))));
    if (size.width() > maximumSide || size.height() > maximumSide)
        return failure(QStringLiteral("SVG document too large"));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show wherever the document draws
    // nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return DecodedImage{image, {}};
}

} // namespace

bool looksLikeSvgDocument(const QByteArray &bytes)
{
    // Only the first 1024 bytes are searched, so a root element behind a longer prologue is missed
    // unless the caller passes svg.
    const QByteArray head = bytes.left(1024).trimmed();
    if (head.startsWith("<svg"))
        return true;
    if (!head.startsWith("<?xml") && !head.startsWith("<!--") && !head.startsWith("<!DOCTYPE"))
        return false;
    return head.contains("<svg");
}

DecodedImage decodeImage(const QByteArray &bytes, int width, bool svg)
{
    if (bytes.isEmpty())
        return failure(QStringLiteral("Empty image"));
    if (svg || looksLikeSvgDocument(bytes))
        return decodeSvg(bytes, width);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        return failure(reader.errorString());
    // Bitmaps may have sides up to 8192 * 4 = 32768, as they can be scaled down while being read.
    if (size.width() > maximumSide * 4 || size.height() > maximumSide * 4)
        return failure(QStringLiteral("Image too large"));
    // Only shrinks: 4000 x 3000 at width 400 reads as 400 x 300, while a smaller picture keeps its
    // size.
    if (width > 0 && width < size.width()) {
        const int height = qMax(1, int(std::lround(double(size.height()) * width / size.width())));
        reader.setScaledSize(QSize(width, height));
    }
    QImage image = reader.read();
    if (image.isNull())
        return failure(reader.errorString());
    return DecodedImage{image, {}};
}

} // namespace kestro
