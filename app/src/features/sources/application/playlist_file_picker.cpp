#include "features/sources/application/playlist_file_picker.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace kestro {

QCoro::Task<std::optional<QString>> pickPlaylistFileWithSystemDialog(QWidget *parent)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QStringLiteral("M3U (*.m3u *.m3u8)"));
    dialog->open();
    QCoro::Task<std::optional<int>> finished = qCoro(dialog.data(), &QFileDialog::finished, std::chrono::milliseconds(-1));
    const std::optional<int> result = co_await std::move(finished);
    if (!dialog || !result || *result != QDialog::Accepted)
        co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

const Provider<PlaylistFilePicker> playlistFilePickerProvider(
    [](Ref) { return PlaylistFilePicker(&pickPlaylistFileWithSystemDialog); });

} // namespace kestro
