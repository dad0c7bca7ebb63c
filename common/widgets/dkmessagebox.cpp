#include "dkmessagebox.h"

#include "dkdisplayscale.h"
#include "dkimages.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

using DkAllCommon::dpiScaled;

namespace {

QString labelStyle() {
    return QStringLiteral(" color: #484848; font-family:'Microsoft YaHei'; font-size: %1px;")
        .arg(dpiScaled(14));
}

QString buttonStyle(const char* background, const char* border, const char* text) {
    return QStringLiteral("font-family:微软雅黑;background-color:#%1;border:1px solid #%2;border-radius:2px;"
                          "font-size:%3px; color:#%4;")
        .arg(QLatin1String(background), QLatin1String(border))
        .arg(dpiScaled(14))
        .arg(QLatin1String(text));
}

} // namespace

DkMessageBox::DkMessageBox(QWidget* parent)
    : QDialog(parent)
    , m_closeButton(new QPushButton(this))
    , m_cancelButton(new QPushButton(this))
    , m_okButton(new QPushButton(this))
    , m_titleLabel(new QLabel(this))
    , m_textLabel(new QLabel(this))
    , m_iconLabel(new QLabel(this))
    , m_checkBox(new QCheckBox(this)) {
    setAutoFillBackground(true);
    setStyleSheet(
        QStringLiteral("DkMessageBox{ background: #FFFFFF; border: %1px solid #DCDCDC;}").arg(dpiScaled(1)));
    resize(DkAllCommon::dpiScaled(400, 170));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    m_closeButton->setIcon(DkAllCommon::imageIcon(QStringLiteral("close")));
    m_closeButton->setGeometry(DkAllCommon::dpiScaled(370, 0, 40, 30));
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton{ border: 0; margin-right: %1px; }\t "
                                                "QPushButton:hover{ background: #E8EBEF; border: 0; }\t "
                                                "QPushButton:pressed{ background: #F7F9FC; border: 0; }")
                                     .arg(dpiScaled(16)));
    m_closeButton->setToolTip(QStringLiteral("关闭"));

    m_titleLabel->setObjectName(QStringLiteral("labelOne"));
    m_titleLabel->setGeometry(DkAllCommon::dpiScaled(0, 0, 350, 30));
    m_titleLabel->setStyleSheet(labelStyle());

    m_iconLabel->setGeometry(QRect(QPoint(20, 50), QPoint(55, 85))); // device pixels
    m_iconLabel->setScaledContents(true);

    m_textLabel->setGeometry(DkAllCommon::dpiScaled(65, 60, 300, 50));
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignTop);
    m_textLabel->setStyleSheet(labelStyle());

    m_checkBox->setGeometry(DkAllCommon::dpiScaled(10, 135, 160, 25));
    // No "background:transparent" style: a check box paints no background of its own, and
    // the rule would also make the palette that Qt's own styles draw the indicator with
    // transparent, leaving an invisible box.
    m_checkBox->setText(QStringLiteral("记住"));
    m_checkBox->hide();

    m_cancelButton->setObjectName(QStringLiteral("pushButtonTwo"));
    m_cancelButton->setGeometry(DkAllCommon::dpiScaled(320, 135, 70, 25));
    m_cancelButton->setStyleSheet(buttonStyle("FFFFFF", "CBCBCB", "979797"));

    m_okButton->setObjectName(QStringLiteral("pushButtonTwo"));
    m_okButton->setGeometry(DkAllCommon::dpiScaled(240, 135, 70, 25));
    m_okButton->setStyleSheet(buttonStyle("5186F0", "5186F0", "FFFFFF"));

    connect(m_okButton, &QPushButton::clicked, this, &DkMessageBox::okOperate);
    connect(m_closeButton, &QPushButton::clicked, this, &DkMessageBox::cancelOperate);
    connect(m_cancelButton, &QPushButton::clicked, this, &DkMessageBox::cancelOperate);
}

namespace {

// One line of the text label, which is 300 wide, less a margin for the font's overhang.
QFontMetrics textMetrics() {
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(dpiScaled(14));
    return QFontMetrics(font);
}

int lineWidth() {
    return dpiScaled(290);
}

} // namespace

void DkMessageBox::inform(const QString& title, const QString& text) {
    DkMessageBox box;
    box.setMessage(title, text, QPixmap(), true, true, QStringLiteral("确定"), QString());
    box.setWindowTitle(title);
    box.exec();
}

QString DkMessageBox::fittedLine(const QString& text, Qt::TextElideMode mode) {
    return textMetrics().elidedText(text, mode, lineWidth());
}

QString DkMessageBox::fittedPath(const QString& label, const QString& path) {
    QString shown = QDir::toNativeSeparators(path);
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (!home.isEmpty() && shown.startsWith(home + QDir::separator()))
        shown = QLatin1Char('~') + shown.mid(home.size());
    const QFontMetrics metrics = textMetrics();
    return label + metrics.elidedText(shown, Qt::ElideMiddle, lineWidth() - metrics.horizontalAdvance(label));
}

void DkMessageBox::setMessage(const QString& title, const QString& text, const QPixmap& icon,
                              bool hideCheckBox, bool hideOk, const QString& firstText,
                              const QString& secondText) {
    m_titleLabel->setText(QStringLiteral("  ") + title);
    m_textLabel->setText(text);
    if (!icon.isNull())
        m_iconLabel->setPixmap(icon);

    m_checkBox->setChecked(false);
    m_checkBox->setHidden(hideCheckBox);
    m_okButton->setHidden(hideOk);
    if (hideOk) {
        m_cancelButton->setText(firstText);
    } else {
        m_okButton->setText(firstText);
        m_cancelButton->setText(secondText);
    }
    m_cancelButton->setFocus();
}

int DkMessageBox::makeRoomBelowText(int height) {
    const int top = m_textLabel->geometry().bottom() + 1;
    for (QWidget* below : {static_cast<QWidget*>(m_checkBox), static_cast<QWidget*>(m_cancelButton),
                           static_cast<QWidget*>(m_okButton)})
        below->move(below->x(), below->y() + height);
    resize(width(), this->height() + height);
    return top;
}

void DkMessageBox::okOperate() {
    if (!m_checkBox->isHidden())
        emit msgChecked(m_checkBox->isChecked(), true);
    accept();
}

void DkMessageBox::cancelOperate() {
    if (!m_checkBox->isHidden()) {
        if (m_okButton->isHidden())
            emit okMessageHidden(m_checkBox->isChecked());
        else
            emit msgChecked(m_checkBox->isChecked(), false);
    }
    reject();
}

void DkMessageBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
    QDialog::mousePressEvent(event);
}

void DkMessageBox::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void DkMessageBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void DkMessageBox::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QPixmap backdrop(QStringLiteral(":/icon/tip"));
    if (!backdrop.isNull())
        painter.drawPixmap(rect(), backdrop);
}

void DkMessageBox::resizeEvent(QResizeEvent* event) {
    setMask(QRegion(rect()));
    QDialog::resizeEvent(event);
}
