/*
 * Builds a fixed-layout message box whose look depends on its type. The constructor picks style
 * sheets and spacer sizes, and paintEvent later draws a large background picture for the two types
 * that have one. Closing can also stop the owner's communications, provided the owner still
 * exists.
 */
#include "QTMessageDialog.h"

#include "QT_ClientWindow.h"
#include "QvlResources.h"

#include <QGridLayout>
#include <QIcon>
#include <QPainter>
#include <QPlainTextEdit>

QTMessageDialog::QTMessageDialog(QT_ClientWindow* owner, QString title, QString message, QTMessageType type)
    : QDialog(nullptr, Qt::WindowFlags()), grid(new QGridLayout), textArea(new QPlainTextEdit), spacerA(new QWidget),
      spacerB(new QWidget), spacerC(new QWidget), owner(owner), type(type)
{
    Q_UNUSED(title);
    qvlInitResources();

    if (type == ErrorMessage)
        setStyleSheet(QStringLiteral("background-repeat:no-repeat;background-color:red;"));
    else
        setStyleSheet(QStringLiteral("background-image: url(:/messageBoxBackground.png);background-repeat:no-repeat;"
                                     "background-color:white;"));
    resize(395, 141);

    Qt::WindowFlags flags = windowFlags();
    // The mask clears all four hints and the next step sets two of them again, so the box ends up
    // on top with a minimise button but without close and help buttons. Swapping the two steps
    // would lose the hints just set.
    flags &= ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowStaysOnTopHint |
               Qt::WindowMinimizeButtonHint);
    flags |= Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);

    setLayout(grid);
    setWindowIcon(QIcon(QStringLiteral(":/VelmorFriends.ico")));

    QFont font = textArea->font();
    font.setFamily(QStringLiteral("Helvetica"));
    textArea->setFont(font);
    textArea->setPlainText(message);
    textArea->setReadOnly(true);

    // For ModalMessage the sheet goes on the dialog, not on the text area, and replaces the one
    // set above, background image included.
    if (type == ErrorMessage)
        textArea->setStyleSheet(QStringLiteral("border-width:0px;background-color:rgb(255,255,255);color:#000000;"));
    else if (type == ModalMessage)
        setStyleSheet(QStringLiteral("background-color:white;color:#000000"));
    else
        textArea->setStyleSheet(QStringLiteral("border-width:0px;background-color:transparent;color:#000000;"));

    textArea->setFrameStyle(QFrame::NoFrame);
    textArea->setAttribute(Qt::WA_TranslucentBackground);
    font = textArea->font();
    font.setPointSize(28);
    textArea->setFont(font);

    // Every type but StandardMessage, ConnectingMessage included, gets the small layout.
    if (type == StandardMessage) {
        spacerA->setFixedSize(200, 120);
        spacerB->setFixedSize(600, 50);
        spacerC->setFixedSize(680, 50);
    } else {
        spacerA->setFixedSize(100, 120);
        spacerB->setFixedSize(300, 50);
        spacerC->setFixedSize(340, 50);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    for (QWidget* spacer : {spacerA, spacerB, spacerC})
        spacer->setAttribute(Qt::WA_TranslucentBackground);

    // spacerA holds the text away from the left edge and the other two hold it up from the bottom.
    // The text spans rows 0 and 1 and columns 1 and 2.
    grid->addWidget(spacerA, 0, 0, 2, 1);
    grid->addWidget(textArea, 0, 1, 2, 2);
    grid->addWidget(spacerB, 2, 0, 1, 2);
    grid->addWidget(spacerC, 3, 0, 1, 3);
}

void QTMessageDialog::close(bool keepComm)
{
    // The owner pointer turns null by itself when the window is destroyed, so a box that outlives
    // its window still closes.
    if (!keepComm && owner)
        owner->StopQVLCommunications();
    QDialog::close();
}

void QTMessageDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    const char* picture = nullptr;
    if (type == StandardMessage)
        picture = ":/messageBoxBackground_Large.png";
    else if (type == ModalMessage)
        picture = ":/errorBoxBackground_Large.png";
    // The other types draw nothing extra here and keep what their style sheets give them.
    if (picture) {
        QPainter painter(this);
        painter.drawImage(0, 0, QImage(QString::fromLatin1(picture)));
    }
}
