#pragma once

#include "widgets/app_state_card.h"

namespace kestro {

// What the live TV and library screens show while no playlist is selected: "Add your first
// playlist" with an "Add Playlist" button that opens the Playlists tab.
class PlaylistSetupCard : public AppStateCard {
    Q_OBJECT
public:
    explicit PlaylistSetupCard(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshTexts();
};

} // namespace kestro
