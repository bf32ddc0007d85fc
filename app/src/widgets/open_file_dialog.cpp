#include "widgets/open_file_dialog.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace kestro {

QCoro::Task<std::optional<QString>> pickOneFileWithSystemDialog(QWidget *parent, QString nameFilter)
{
    // The dialog lives until the choice is read from it. It never deletes itself on close: the coroutine
    // resumes through a queued call after "finished", and a dialog deleted on close would be gone by then
    // (with it the queued call, and the file chosen).
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter);
    dialog->open();
    QCoro::Task<std::optional<int>> finished = qCoro(dialog.data(), &QFileDialog::finished, std::chrono::milliseconds(-1));
    const std::optional<int> result = co_await std::move(finished);
    if (!dialog)
        co_return std::nullopt;
    const QStringList files = result && *result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

} // namespace kestro
