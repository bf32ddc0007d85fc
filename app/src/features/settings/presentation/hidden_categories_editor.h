#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace kestro {

// The section keys of the hidden categories, in their order.
inline const QString kHiddenLiveTv = QStringLiteral("liveTv");
inline const QString kHiddenMovies = QStringLiteral("movies");
inline const QString kHiddenSeries = QStringLiteral("series");

// Lets the user tick the categories to hide in Live TV, Movies and Series, and stores the three sets
// on "Save". Completes when the dialog and the saving are done.
QCoro::Task<void> manageHiddenCategories(QWidget *context);

} // namespace kestro
