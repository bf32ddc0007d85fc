/*
 * Puts the host's window layer on top of Qt widgets: one top-level widget with a marginless layout
 * holds the content view, and its close and font events go out to the delegate. A close request
 * runs from closeEvent to handleClose, which asks the delegate and, if the window may go, queues
 * destroy() for after the event. destroy() takes the window down and, when so configured, ends the
 * event loop. saveFrame has to run before coverMonitor, because restoreFrame puts back what was
 * saved. The platform class around it supplies the command line, the event loop and the device
 * facts.
 */
#include "platform/qt/qt_host_platform.h"

#include "engine/view_controller.h"
#include "engine/window_buffer_preparation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QVBoxLayout>
#include <QWidget>

namespace kestro::host {

// What the main window does with a close request, one line a step (QT_LOGGING_RULES="kestro.ui.info=true").
Q_LOGGING_CATEGORY(windowLog, "kestro.ui", QtWarningMsg)

namespace {

// Qt keeps the colour dialog's custom colours in its own settings file, read at the first dialog and
// written when a dialog goes. The host keeps them for the process only: Qt's user settings are pointed
// at a place where nothing can be read or written. Nothing else of the program uses Qt's settings.
void keepQtSettingsOffDisk()
{
    // The initialiser of a function-local static runs once, so later calls cost nothing. setPath
    // does not reach QSettings objects that already exist, so this has to run before the colour
    // dialog code first opens its settings.
    static const bool done = [] {
        // /dev/null is a device and not a directory, so no file or folder can be opened or created
        // below it.
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/kestro-no-settings"));
        return true;
    }();
    (void)done;
}

// The main window's widget: hands close requests and font changes to the host window.
class MainWidget : public QWidget {
public:
    // Returns true to keep the window open; without a function the close is accepted.
    std::function<bool()> onClose;
    std::function<void()> onFontChange;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (onClose && onClose())
            event->ignore();
        else
            event->accept();
    }

    void changeEvent(QEvent *event) override
    {
        // The base class still gets the event afterwards, so Qt's own handling of the change is
        // not lost.
        if (event->type() == QEvent::ApplicationFontChange && onFontChange)
            onFontChange();
        QWidget::changeEvent(event);
    }
};

class QtHostWindow : public HostWindow {
public:
    ~QtHostWindow() override { destroy(); }

    bool create(const std::string &titleUtf8, Point origin, Size size) override
    {
        destroy();
        auto *widget = new MainWidget;
        // Closing merely hides the widget; destroy() decides when it is deleted, so _widget stays
        // valid through the close event.
        widget->setAttribute(Qt::WA_DeleteOnClose, false);
        widget->setWindowTitle(QString::fromUtf8(titleUtf8.data(), qsizetype(titleUtf8.size())));
        // Qt works in device-independent pixels and scales for the monitor's DPI itself.
        widget->setGeometry(origin.x, origin.y, size.width, size.height);
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The buffer of the maximised window it will be, made in small turns before its first frame.
        QSize bufferSize = widget->size();
        // expandedTo takes the larger value per axis: a 1280x720 window on a screen with 1920x1040
        // available gives 1920x1040.
        if (const QScreen *screen = widget->screen())
            bufferSize = bufferSize.expandedTo(screen->availableGeometry().size());
        _buffer = new WindowBufferPreparation(widget, bufferSize);
        widget->onClose = [this] { return handleClose(); };
        widget->onFontChange = [this] {
            if (delegate())
                delegate()->fontsChanged();
        };
        _widget = widget;
        return true;
    }

    bool hasHandle() const override { return !_widget.isNull(); }

    Size clientSize() const override
    {
        return _widget ? Size{_widget->width(), _widget->height()} : Size{};
    }

    void attachContent(void *content) override
    {
        // The pointer must have been a QWidget* when it became void*; a pointer to another base of
        // the same object would give a wrong address here.
        auto *view = static_cast<QWidget *>(content);
        if (!_widget || !view)
            return;
        // Adding the view to the layout makes it a child of the main widget, which then deletes it
        // along with itself.
        _widget->layout()->addWidget(view);
        view->show();
        view->setFocus();
    }

    void whenReadyToShow(std::function<void()> show) override
    {
        // The QPointer reads null once the preparation object is deleted, and then there is
        // nothing to wait for and show runs at once.
        if (_buffer)
            _buffer->whenDone(std::move(show));
        else
            show();
    }

    void showMaximized() override
    {
        // Painted once in its first frame.
        ViewController::showWindow(_widget, &QWidget::showMaximized);
    }

    void postClose() override
    {
        if (!_widget)
            return;
        // The close is queued, so it runs from the event loop and not inside the caller. The
        // QPointer covers a widget deleted in between.
        QPointer<QWidget> widget(_widget.data());
        QMetaObject::invokeMethod(
            widget.data(),
            [widget] {
                if (widget)
                    widget->close();
            },
            Qt::QueuedConnection);
    }

    void setQuitWhenClosed(bool quit) override { _quitWhenClosed = quit; }

    void destroy() override
    {
        if (!_widget)
            return;
        // The delegate is told while _widget is still set, so it can still use the window here.
        if (delegate())
            delegate()->beforeDestroy();
        QWidget *widget = _widget.data();
        // Cleared before the teardown: a nested destroy() returns at once, and a close still
        // queued by handleClose no longer matches.
        _widget.clear();
        // Nothing waiting for the window runs once it is gone.
        delete _buffer.data();
        widget->hide();
        // Deferred, since the call may come from code that is still running on behalf of this
        // widget.
        widget->deleteLater();
        if (_quitWhenClosed) {
            qCInfo(windowLog, "window close: window gone, the program ends");
            QCoreApplication::exit(0);
        }
    }

    void saveFrame() override
    {
        if (!_widget)
            return;
        _savedState = _widget->windowState();
        // A maximised or fullscreen window reports the screen-filling rectangle as its geometry,
        // so the normal one is kept for the way back.
        _savedGeometry = _widget->isMaximized() || _widget->isFullScreen() ? _widget->normalGeometry() : _widget->geometry();
        _savedFlags = _widget->windowFlags();
    }

    void coverMonitor() override
    {
        if (!_widget)
            return;
        // Full screen drops the frame and covers the whole monitor, task bar included.
        _widget->setWindowState((_widget->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        _widget->show();
    }

    void restoreFrame() override
    {
        if (!_widget)
            return;
        // setWindowFlags hides the widget and may recreate its native window, so it is skipped
        // when nothing changed; the show() at the end brings the window back.
        if (_widget->windowFlags() != _savedFlags)
            _widget->setWindowFlags(_savedFlags);
        _widget->setWindowState(_savedState);
        // In the maximised and fullscreen states the size follows from the state, so the saved
        // rectangle is applied just for a normal window.
        if (!(_savedState & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            _widget->setGeometry(_savedGeometry);
        _widget->show();
    }

    // Returns while the dialog is still open; done is called later from the event loop.
    // customColors is held as a plain pointer and must stay valid until the dialog finishes.
    void pickColor(std::uint32_t initial, CustomColors *customColors,
                   std::function<void(std::optional<std::uint32_t>)> done) override
    {
        if (!_widget) {
            done(std::nullopt);
            return;
        }
        // Has to come before the first QColorDialog call, which is what makes Qt read its stored
        // colours.
        keepQtSettingsOffDisk();
        // The dialog gets this process's custom colours each time, so colours of an earlier run
        // that Qt may have kept are never offered.
        for (int i = 0; i < int(customColors->size()); ++i)
            QColorDialog::setCustomColor(i, toColor((*customColors)[i]));
        auto *dialog = new QColorDialog(toColor(initial), _widget);
        // The custom colours set above belong to Qt's own dialog, so that one is used.
        dialog->setOption(QColorDialog::DontUseNativeDialog);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, customColors, done = std::move(done)](int code) {
            // Copied back whether the user accepted or cancelled, so custom colours defined before
            // a cancel are kept.
            for (int i = 0; i < int(customColors->size()); ++i)
                (*customColors)[i] = toColorRef(QColorDialog::customColor(i));
            const QColor chosen = dialog->selectedColor();
            if (code == QDialog::Accepted && chosen.isValid())
                done(toColorRef(chosen));
            else
                done(std::nullopt);
            dialog->deleteLater();
        });
        dialog->open();
    }

private:
    // The value holds red in the lowest byte, then green, then blue: 0x00FF8000 becomes red 0,
    // green 128, blue 255.
    static QColor toColor(std::uint32_t colorRef)
    {
        return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
    }

    static std::uint32_t toColorRef(const QColor &color)
    {
        // The reverse of toColor: 0, 128 and 255 give 0x00FF8000 again. Alpha is dropped.
        return std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) | (std::uint32_t(color.blue()) << 16);
    }

    // Returns true when the window stays open, which makes closeEvent ignore the event.
    bool handleClose()
    {
        qCInfo(windowLog, "window close: asked");
        if (delegate() && delegate()->closeRequested()) {
            qCInfo(windowLog, "window close: kept open by the application");
            return true;
        }
        qCInfo(windowLog, "window close: closing");
        // Accepted: the window goes as a destroyed Win32 window would, after this event.
        QMetaObject::invokeMethod(
            qApp,
            [this, alive = std::weak_ptr<int>(_alive), widget = QPointer<QWidget>(_widget.data())] {
                // The context is qApp, so this call can outlive the window object. The token is
                // tested first because _widget may not be read once the object is gone; the
                // comparison then skips a widget that create() or destroy() has since replaced or
                // dropped.
                if (alive.lock() && widget && widget == _widget)
                    destroy();
            },
            Qt::QueuedConnection);
        return false;
    }

    // Expires with this object; queued calls hold a weak reference to it to learn whether the
    // object still exists.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    QPointer<MainWidget> _widget;
    QPointer<WindowBufferPreparation> _buffer;
    bool _quitWhenClosed = false;
    Qt::WindowStates _savedState;
    QRect _savedGeometry;
    Qt::WindowFlags _savedFlags;
};

std::u16string toU16(const QString &text)
{
    return text.toStdU16String();
}

} // namespace

QtHostPlatform::QtHostPlatform() : QtHostPlatform(DeviceSources{}) {}

QtHostPlatform::QtHostPlatform(DeviceSources sources) : _sources(std::move(sources))
{
    // A source given by the caller is kept; the system's machine id is the default.
    if (!_sources.machineId)
        _sources.machineId = [] { return QSysInfo::machineUniqueId(); };
}

void QtHostPlatform::setCommandLine(int argc, const char *const *argv)
{
    _commandLine.clear();
    for (int i = 0; i < argc && argv[i]; ++i)
        _commandLine.push_back(toU16(QString::fromLocal8Bit(argv[i])));
    // A separate flag, so that an empty list given by the caller still counts as set and Qt's list
    // is not used instead.
    _commandLineSet = true;
}

std::vector<std::u16string> QtHostPlatform::commandLine()
{
    if (_commandLineSet)
        return _commandLine;
    std::vector<std::u16string> elements;
    for (const QString &argument : QCoreApplication::arguments())
        elements.push_back(toU16(argument));
    return elements;
}

std::unique_ptr<HostWindow> QtHostPlatform::createWindow()
{
    return std::make_unique<QtHostWindow>();
}

int QtHostPlatform::runMessageLoop()
{
    return QApplication::exec();
}

void QtHostPlatform::quit(int exitCode)
{
    // Takes effect on a running event loop; before exec() has started it does nothing.
    QCoreApplication::exit(exitCode);
}

std::optional<std::u16string> QtHostPlatform::executablePath()
{
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        return std::nullopt;
    return toU16(path);
}

bool QtHostPlatform::startProcess(const std::u16string &path)
{
    // The new process is detached and lives on when this one ends. The path is passed as the
    // program itself, so spaces in it need no quoting.
    return QProcess::startDetached(QString::fromStdU16String(path), {});
}

std::optional<std::u16string> QtHostPlatform::productName()
{
    QFile file(_sources.productNamePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 1024 bytes; trimming then removes the line end. An empty file gives an empty
    // name, not nullopt.
    const QByteArray bytes = file.read(1024);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return toU16(QString::fromUtf8(bytes).trimmed());
}

std::optional<std::u16string> QtHostPlatform::machineIdentity()
{
    const QByteArray id = _sources.machineId ? _sources.machineId() : QByteArray();
    if (id.isEmpty())
        return std::nullopt;
    return toU16(QString::fromUtf8(id).trimmed());
}

} // namespace kestro::host
