#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace kestro {

// The fonts shipped with the program, so the look never depends on the user's own fonts: Inter for
// text, Noto Sans Arabic for the Arabic script Inter lacks, and the Material icons font. The build
// copies them into "<assets>/fonts"; the program entry calls registerFrom(assets folder) once per
// process before the first window is shown.
class AppFonts {
public:
    static inline const QString textFamily = QStringLiteral("Inter");
    static inline const QString arabicFamily = QStringLiteral("Noto Sans Arabic");
    static inline const QString iconFamily = QStringLiteral("Material Icons");

    // The font files under "<assets>/fonts" (file names only).
    static QStringList fileNames();

    // Registers every shipped font of "<assetsFolder>/fonts" with the application's font database.
    // Returns false (and registers what it can) when a file is missing or unreadable. Registering
    // again is harmless.
    static bool registerFrom(const QString &assetsFolder);

    // The text families in fallback order: Inter, then the Arabic font.
    static QStringList textFamilies();

    // The icon font at pixelSize logical pixels; an icon is drawn as the text of its ligature name
    // (for example "favorite") or its code point.
    static QFont iconFont(int pixelSize);
};

} // namespace kestro
