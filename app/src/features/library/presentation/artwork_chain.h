#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>

namespace kestro {

class NetworkImageLoader;

// Loads the first address of a list that gives an image: when address i fails, address i + 1 is
// tried; after the last one the chain is exhausted and its owner shows its fallback. The chain is
// the receiver of its loads, so answers for a chain that is gone or restarted are dropped.
class ArtworkChain : public QObject {
    Q_OBJECT
public:
    enum class Phase { Empty, Loading, Shown, Exhausted };

    explicit ArtworkChain(NetworkImageLoader *loader = nullptr, QObject *parent = nullptr);

    // Starts over when the addresses or the width differ from the current ones; otherwise nothing.
    void setAddresses(const QStringList &addresses, int decodeWidth);
    const QStringList &addresses() const { return _addresses; }
    int decodeWidth() const { return _decodeWidth; }

    Phase phase() const { return _phase; }
    // The address being loaded or shown (-1 when empty or exhausted).
    int index() const { return _index; }
    const QImage &image() const { return _image; }
    // True when the shown image came from memory at once (no fade-in).
    bool shownFromCache() const { return _fromCache; }

signals:
    // The phase or the image changed.
    void changed();

private:
    void tryAddress(int index);

    NetworkImageLoader *_loader;
    QStringList _addresses;
    int _decodeWidth = 0;
    Phase _phase = Phase::Empty;
    int _index = -1;
    QImage _image;
    bool _fromCache = false;
    quint64 _serial = 0;
};

} // namespace kestro
