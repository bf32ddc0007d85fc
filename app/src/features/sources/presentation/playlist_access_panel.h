#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QBoxLayout;

namespace kestro {

class AppButton;
class KestroBrandedQr;
class KestroIdentityField;

// The top of the playlist list: how many playlists the device has, the device identifier and key
// with copy buttons, the QR code of the playlist management link with the link's host, and
// "Reload playlists". Key "playlist-summary". It keeps no state: the page sets everything.
class PlaylistAccessPanel : public QWidget {
    Q_OBJECT
public:
    struct Data {
        int playlistCount = 0;
        std::optional<QString> deviceIdentifier;
        std::optional<QString> deviceKey;
        std::optional<QString> siteAddress;
        std::function<void()> onReload;
        bool reloading = false;
    };

    explicit PlaylistAccessPanel(QWidget *parent = nullptr);
    void setData(Data data);
    const Data &data() const { return _data; }

    // The management link shown as the QR code, none when the panel shows no code.
    std::optional<QString> link() const { return _link; }
    KestroBrandedQr *qrTile() const { return _qr; }
    // Whether the QR tile stands beside the identity column (true) or below it.
    bool qrBeside() const { return _beside; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshTexts();
    // Makes the field again when its label, value or copying changed.
    KestroIdentityField *identityField(KestroIdentityField *current, const QString &name, const QString &label,
                                       const QString &value, bool copyEnabled);
    void arrange(int width);

    Data _data;
    std::optional<QString> _link;
    bool _beside = false;
    QLabel *_summary;
    KestroIdentityField *_mac = nullptr;
    KestroIdentityField *_key = nullptr;
    QLabel *_scan;
    QLabel *_host;
    KestroBrandedQr *_qr;
    AppButton *_reload;
};

} // namespace kestro
