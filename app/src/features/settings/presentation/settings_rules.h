#pragma once

// The arithmetic and list rules of the Settings tab and its dialogs, kept apart from the widgets.

#include <QString>
#include <QStringList>

#include <optional>

namespace kestro::settings_rules {

// ---- the grid of setting cards
// Columns for the width inside the page frame: as many 146 (compact) or 260 wide cells as fit at the
// text scale (kept to 1.0 .. 1.5), at least 2 (compact) or 1, at most 4.
int gridColumns(double width, bool compact, double textScale);
double gridSpacing(bool compact);
// 58 (compact) or 76, plus 48 at the text scale.
double gridCellHeight(bool compact, double textScale);
double clampTextScale(double textScale);
// The value line of the display card: the scale in percent, rounded ("95%").
QString scalePercentText(double scale);

// ---- parental PIN
// 4 to 6 decimal digits once the spaces at both ends are trimmed.
bool isValidPin(const QString &pin);
// What the primary button of the PIN dialog decides before any stored PIN is looked at.
bool acceptsNewPin(const QString &newPin, const QString &confirmation);

// ---- hidden categories
// The distinct values that are not empty once trimmed, unchanged, in UTF-16 code-unit order.
QStringList categoryList(const QStringList &values);
// The height of the category list: 0.42 of the window's height kept to 160 .. 360.
double hiddenListHeight(double windowHeight);

// ---- subtitle colours
// The opacity in percent of an ARGB colour (its alpha byte / 2.55).
double alphaPercent(quint32 argb);
// The alpha byte of an opacity in percent, rounded to the nearest integer with halves away from zero
// (50 gives 128), computed in integers.
int alphaByteForPercent(int percent);
// The colour with the alpha byte of an opacity in percent.
quint32 withAlphaPercent(quint32 argb, int percent);
// A picked background keeps the alpha byte of the current one.
quint32 withAlphaOf(quint32 picked, quint32 current);
// The preview's font size: the size kept to 9 .. 42 (compact) or 9 .. 68.
double previewFontSize(double size, bool compact);

} // namespace kestro::settings_rules
