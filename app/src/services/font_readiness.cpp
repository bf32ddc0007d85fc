/*
 * Counts overlapping font preparations on one shared object and emits ready() when the last of
 * them ends.
 */
#include "services/font_readiness.h"

namespace kestro {

FontReadiness &FontReadiness::instance()
{
    static FontReadiness readiness;
    return readiness;
}

void FontReadiness::preparationStarted()
{
    ++_preparing;
}

void FontReadiness::requestPreparation()
{
    if (!_prepared && _preparing == 0)
        emit preparationRequested();
}

void FontReadiness::preparationEnded(bool prepared)
{
    // Once true it stays true, even if a later run gives up.
    _prepared = _prepared || prepared;
    if (_preparing == 0)
        return;
    if (--_preparing == 0)
        emit ready();
}

} // namespace kestro
