#pragma once

#include <QWidget>

namespace kestro {

class SetupPresentation;

// The welcome page shown until onboarding is complete; "Start Setup" completes it.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(QWidget *parent = nullptr);

    // Runs what "Start Setup" does (also its button's press action).
    void startSetup();
    SetupPresentation *presentation() const { return _presentation; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    SetupPresentation *_presentation;
    bool _saving = false;
};

} // namespace kestro
