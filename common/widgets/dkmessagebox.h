#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>

class QCheckBox;
class QLabel;
class QPushButton;

/**
 * A frameless message box with a title, an icon, a text, one or two buttons and an
 * optional "记住" check box. Run it with exec(): the OK button accepts, the cancel and
 * close buttons reject. While the check box is shown its state is reported before the
 * dialog closes: msgChecked(checked, ok) with two buttons, okMessageHidden(checked) from
 * the only button when the OK button is hidden.
 */
class DkMessageBox : public QDialog {
    Q_OBJECT

public:
    explicit DkMessageBox(QWidget* parent = nullptr);

    void setMessage(const QString& title, const QString& text, const QPixmap& icon, bool hideCheckBox,
                    bool hideOk, const QString& firstText, const QString& secondText);

    /** Shows title and text with one button, "确定", until the user closes the box. */
    static void inform(const QString& title, const QString& text);

    /** text cut to one line of the box's text, with "…" where mode says. */
    static QString fittedLine(const QString& text, Qt::TextElideMode mode = Qt::ElideRight);
    /** label, then path as the rest of one line of the box's text: the home folder as "~",
     *  a longer path shortened in the middle. */
    static QString fittedPath(const QString& label, const QString& path);

signals:
    void msgChecked(bool checked, bool ok);
    void okMessageHidden(bool checked);

protected:
    /** Grows the box by height below the text, moving the buttons down; the room's top (device pixels). */
    int makeRoomBelowText(int height);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void cancelOperate();
    void okOperate();

private:
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QCheckBox* m_checkBox = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
