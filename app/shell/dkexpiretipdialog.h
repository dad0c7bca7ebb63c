#pragma once

#include <QDialog>
#include <QPixmap>

class QKeyEvent;
class QCloseEvent;
class QPaintEvent;
class QShowEvent;

/**
 * The notice that the sign-in has ended, shown over the main window as a dark veil with
 * a white panel in its middle. It offers nothing but signing in again: exec() returns 1
 * once its button was pressed, and only then; Escape and close requests (the window
 * manager's close, close()) leave it open. The button also signs out with
 * logout(true), which brings the login window.
 */
class DkExpireTipDialog final : public QDialog {
    Q_OBJECT

public:
    explicit DkExpireTipDialog(QWidget* parent = nullptr);

public slots:
    void reject() override;

private slots:
    void receReLoginBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_accepting = false;
    QPixmap m_below; // what the screen showed below it, where the desktop does not composite
};
