/*
 * Asks for one playlist through the shared open-file dialog, with a filter for .m3u and .m3u8
 * names, and publishes that function as the default value of a provider.
 */
#include "features/sources/application/playlist_file_picker.h"

#include "widgets/open_file_dialog.h"

namespace kestro {

QCoro::Task<std::optional<QString>> pickPlaylistFileWithSystemDialog(QWidget *parent)
{
    QString filter = QStringLiteral("M3U (*.m3u *.m3u8)");
    QCoro::Task<std::optional<QString>> picking = pickOneFileWithSystemDialog(parent, std::move(filter));
    co_return co_await std::move(picking);
}

const Provider<PlaylistFilePicker> playlistFilePickerProvider(
    [](Ref) { return PlaylistFilePicker(&pickPlaylistFileWithSystemDialog); });

} // namespace kestro
