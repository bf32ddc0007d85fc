/*
 * Walks a list of image addresses until one gives a picture, and emits changed at each visible
 * step. setAddresses resets the state and starts at index 0, and tryAddress moves on from there,
 * either at once or from the loader's answer. The serial number ties each answer to the run that
 * asked for it.
 */
#include "features/library/presentation/artwork_chain.h"

#include "images/network_image_loader.h"

#include <QPointer>

namespace kestro {

ArtworkChain::ArtworkChain(NetworkImageLoader *loader, QObject *parent)
    : QObject(parent), _loader(loader ? loader : &NetworkImageLoader::instance())
{
}

void ArtworkChain::setAddresses(const QStringList &addresses, int decodeWidth)
{
    // A new chain already equals an empty list at width 0, so the phase is tested too; otherwise
    // that first call would leave it Empty instead of Exhausted.
    if (addresses == _addresses && decodeWidth == _decodeWidth && _phase != Phase::Empty)
        return;
    _addresses = addresses;
    _decodeWidth = decodeWidth;
    _image = QImage();
    _fromCache = false;
    ++_serial;
    if (_addresses.isEmpty()) {
        _index = -1;
        _phase = Phase::Exhausted;
        emit changed();
        return;
    }
    tryAddress(0);
}

// With three addresses, the first known to have failed and the second in memory, this ends Shown
// at index 1 after a single changed signal and without a load.
void ArtworkChain::tryAddress(int index)
{
    if (index >= _addresses.size()) {
        _index = -1;
        _phase = Phase::Exhausted;
        _image = QImage();
        emit changed();
        return;
    }
    _index = index;
    ImageRequest request;
    request.url = _addresses[index];
    request.decodeWidth = _decodeWidth;
    if (const std::optional<QImage> cached = _loader->cached(request)) {
        _image = *cached;
        _fromCache = true;
        _phase = Phase::Shown;
        emit changed();
        return;
    }
    if (_loader->hasFailed(request)) {
        tryAddress(index + 1);
        return;
    }
    _phase = Phase::Loading;
    emit changed();
    const quint64 serial = _serial;
    const QPointer<ArtworkChain> self(this);
    _loader->load(request, this, [self, serial, index](const ImageResult &result) {
        // An answer from run 4 that arrives during run 5 is dropped here, even when both runs are
        // at the same index.
        if (!self || self->_serial != serial || self->_index != index)
            return;
        if (!result.ok()) {
            self->tryAddress(index + 1);
            return;
        }
        self->_image = result.image;
        self->_fromCache = false;
        self->_phase = Phase::Shown;
        emit self->changed();
    });
}

} // namespace kestro
