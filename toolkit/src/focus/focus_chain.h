#pragma once

class QWidget;

namespace kestro {

// A widget made after the rest of its window joins the end of the window's focus chain, whatever its
// place on the page. Moves the widgets of `subtree` that take focus (a part made later, e.g. when
// first needed) so that Tab reaches them, in their order, right after `anchor` and the widgets
// `anchor` holds, as if they had been made together with it. Widgets that take no focus yet keep
// their place.
void placeInFocusChainAfter(QWidget *anchor, QWidget *subtree);

} // namespace kestro
