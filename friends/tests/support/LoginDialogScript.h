#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers the friends login dialog once it is up: fills nick and password, sets the save box
// (0 or 1; -1 leaves it as the dialog shows it) and presses OK (or Cancel). Looks every 20 ms;
// gives up after 1,000 looks. With shown given, what the dialog came up with goes there first:
// nick, password and the box ("1" or "0").
inline void answerFriendsLoginDialog(bool accept, QString nick, QString password, int save = -1,
                                     QStringList* shown = nullptr)
{
    auto* timer = new QTimer;
    auto* tries = new int(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("myDialog")) {
            if (++*tries < 1000)
                return;
        } else {
            if (shown)
                *shown = QStringList{dialog->findChild<QLineEdit*>("username")->text(),
                                     dialog->findChild<QLineEdit*>("password")->text(),
                                     dialog->findChild<QCheckBox*>("savePassword")->isChecked() ? "1" : "0"};
            dialog->findChild<QLineEdit*>("username")->setText(nick);
            dialog->findChild<QLineEdit*>("password")->setText(password);
            if (save >= 0)
                dialog->findChild<QCheckBox*>("savePassword")->setChecked(save != 0);
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        }
        timer->stop();
        timer->deleteLater();
        delete tries;
    });
    timer->start(20);
}
