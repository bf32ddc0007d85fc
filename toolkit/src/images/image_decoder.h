#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kestro {

// What a decode gives: the image, or an error text when the bytes are no image we can read.
struct DecodedImage {
    QImage image;
    QString error;
};

// Decodes downloaded bytes into an image `width` pixels wide with the proportions kept (0: the image's
// own width). Bitmaps are never scaled up; JPEGs are decoded at the smaller size directly, so a large
// poster never exists at full size. SVG documents (`svg` true, or bytes that start like one) are rendered
// through Qt Svg at the width, or at their own size without one. Safe to call on any thread.
DecodedImage decodeImage(const QByteArray &bytes, int width, bool svg);

// True when the bytes begin like an SVG document (after blanks and an XML prolog).
bool looksLikeSvgDocument(const QByteArray &bytes);

} // namespace kestro
