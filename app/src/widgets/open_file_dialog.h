#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kestro {

// Asks the user for one existing file with the system's open-file dialog, shown without a nested event
// loop; nameFilter restricts what it lists ("M3U (*.m3u *.m3u8)"). The chosen path, or none when the
// user cancels or the parent goes away. Every file picker of the program goes through here.
QCoro::Task<std::optional<QString>> pickOneFileWithSystemDialog(QWidget *parent, QString nameFilter);

} // namespace kestro
