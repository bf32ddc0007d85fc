/*
 * Pure functions that turn widths, scales, colours and typed text into the numbers, lists and
 * yes-or-no answers the settings widgets use. They keep no state. The two grid measures share
 * clampTextScale, so columns and cell height follow the same scale.
 */
#include "features/settings/presentation/settings_rules.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kestro::settings_rules {

double clampTextScale(double textScale)
{
    return std::clamp(textScale, 1.0, 1.5);
}

int gridColumns(double width, bool compact, double textScale)
{
    const double base = compact ? 146 : 260;
    const int least = compact ? 2 : 1;
    // A width of 700 holds 2 normal columns at scale 1.0 (700 / 260 = 2.69) and 1 at 1.5 (700 /
    // 390 = 1.79). A negative width counts as 0 and gives the least.
    const int fitting = int(std::floor(std::max(0.0, width) / (base * clampTextScale(textScale))));
    return std::clamp(fitting, least, 4);
}

double gridSpacing(bool compact)
{
    return compact ? 8 : 12;
}

double gridCellHeight(bool compact, double textScale)
{
    return (compact ? 58 : 76) + 48 * clampTextScale(textScale);
}

QString scalePercentText(double scale)
{
    return QString::number(std::lround(scale * 100)) + QLatin1Char('%');
}

bool isValidPin(const QString &pin)
{
    const QString trimmed = pin.trimmed();
    if (trimmed.size() < 4 || trimmed.size() > 6)
        return false;
    // Compared with ASCII '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts.
    return std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool acceptsNewPin(const QString &newPin, const QString &confirmation)
{
    const QString pin = newPin.trimmed();
    return isValidPin(pin) && pin == confirmation.trimmed();
}

QStringList categoryList(const QStringList &values)
{
    QSet<QString> seen;
    QStringList list;
    for (const QString &value : values) {
        // Trimming serves only the emptiness test: values that differ in their outer spaces stay
        // separate entries.
        if (value.trimmed().isEmpty() || seen.contains(value))
            continue;
        seen.insert(value);
        list.append(value);
    }
    // QString's ordering compares UTF-16 code units.
    std::sort(list.begin(), list.end());
    return list;
}

double hiddenListHeight(double windowHeight)
{
    return std::clamp(0.42 * windowHeight, 160.0, 360.0);
}

double alphaPercent(quint32 argb)
{
    return double((argb >> 24) & 0xFF) * 100.0 / 255.0;
}

int alphaByteForPercent(int percent)
{
    const int p = std::clamp(percent, 0, 100);
    // p × 2.55 rounded half away from zero, without the error of 2.55 as a binary fraction.
    return (p * 255 + 50) / 100;
}

quint32 withAlphaPercent(quint32 argb, int percent)
{
    return (quint32(alphaByteForPercent(percent)) << 24) | (argb & 0x00FFFFFFu);
}

quint32 withAlphaOf(quint32 picked, quint32 current)
{
    return (current & 0xFF000000u) | (picked & 0x00FFFFFFu);
}

double previewFontSize(double size, bool compact)
{
    return std::clamp(size, 9.0, compact ? 42.0 : 68.0);
}

} // namespace kestro::settings_rules
