#pragma once

class QScrollArea;
class QWidget;

namespace kestro {

// A frameless scroll area that scrolls vertically only and fills nothing behind its content, so the
// page under it shows; with `overlayBar` its bar is the thin overlay bar of the kit.
QScrollArea *makePageScrollArea(QWidget *parent = nullptr, bool overlayBar = false);

} // namespace kestro
