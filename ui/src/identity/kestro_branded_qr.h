#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace kestro {

// The modules of a QR code: `size` × `size` booleans, row by row, true for a dark module.
struct QrModules {
    int size = 0;
    QList<bool> dark;

    bool isEmpty() const { return size == 0; }
    bool at(int row, int column) const { return dark.at(row * size + column); }
};

// The QR code of a text at error correction level H, the version chosen for the text's length; empty
// when the text does not fit any version.
QrModules encodeQrCode(const QString &text);

// The brand badge: a violet and a dark slate triangle in a 32 × 32 design box scaled to rect.
void paintQrBrandMark(QPainter &painter, const QRectF &rect);

// A white rounded tile with the QR code of a link and the brand badge over its centre. For a size
// of 160: 8 of padding, the code at 144 × 144 with a 4-pixel quiet border, a 30.4 × 30.4 badge.
class KestroBrandedQr : public QWidget {
    Q_OBJECT
public:
    explicit KestroBrandedQr(const QString &uri = {}, double size = 160, QWidget *parent = nullptr);

    void setUri(const QString &uri);
    QString uri() const { return _uri; }
    const QrModules &modules() const { return _modules; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _uri;
    double _size;
    QrModules _modules;
};

} // namespace kestro
