/*
 * Shows an option as a button with a check mark or a blank icon, either on its own or as one of an
 * exclusive group. setUpButton enters the button in the global buttonList under its group number,
 * setSelected uses that list to clear the group, and the destructor removes the entry.
 */
#include "QVLOptionsButton.h"

#include "ChatFontTables.h"
#include "QT_ClientWindow.h"
#include "QvlResources.h"
#include "WidgetLooks.h"

#include <QIcon>

QVLOptionsButton::QVLOptionsButton() : QPushButton(nullptr)
{
    qvlInitResources();
    setAutoExclusive(true);
    setStyleSheet(QStringLiteral("border:1px solid #777777; margin:0 0 0 2;padding: 0 0 0 10;"
                                 "background-color:#eeeeff;text-align:left;height:3em;line-height:2em;"));
    setIconSize(QSize(24, 24));
    QFont f = font();
    f.setFamily(QStringLiteral("Helvetica"));
    f.setPointSize(24);
    f.setWeight(75);
    setFont(f);
}

QVLOptionsButton::~QVLOptionsButton()
{
    // The group list is global: a destroyed button must not stay in it.
    if (listed) {
        auto it = buttonList.find(quint16(group));
        if (it != buttonList.end()) {
            it->removeAll(this);
            if (it->isEmpty())
                buttonList.erase(it);
        }
    }
}

void QVLOptionsButton::setUpButton(bool exclusive, QString text, short group, int value, QT_ClientWindow* owner, int pt)
{
    setWidgetPointSize(this, pt);
    // Repeating the setup with the same group keeps the single entry; another group moves it.
    if (listed && this->group != group) {
        buttonList[quint16(this->group)].removeAll(this);
        listed = false;
    }
    this->exclusive = exclusive;
    this->group = group;
    this->value = value;
    if (!listed) {
        buttonList[quint16(group)].append(this);
        listed = true;
    }
    setText(text);
    setSelected(false, pt);
    // The lobby and friends windows read the options in their handleSlotStatus slot.
    if (owner && owner->metaObject()->indexOfSlot("handleSlotStatus()") >= 0)
        connect(this, SIGNAL(clicked()), owner, SLOT(handleSlotStatus()), Qt::UniqueConnection);
}

void QVLOptionsButton::mark(bool on)
{
    setIcon(
        QIcon(on ? QStringLiteral(":/greenCheckmark-64-icon.png") : QStringLiteral(":/blankTransparent-64-icon.png")));
    selected = on;
}

void QVLOptionsButton::setSelected(bool selected, int pt)
{
    setWidgetPointSize(this, pt);
    // Selecting B while A is selected unmarks both, and the last line then marks B. Deselecting
    // leaves the rest of the group alone.
    if (exclusive && selected) {
        const QList<QVLOptionsButton*> members = buttonList.value(quint16(group));
        for (QVLOptionsButton* member : members) {
            member->mark(false);
            member->setChecked(false);
        }
    }
    // This is the parameter: the loop may just have set the member of the same name to false.
    mark(selected);
}

void QVLOptionsButton::setSize(QRect, QRect, int pt)
{
    setWidgetPointSize(this, pt);
}

void QVLOptionsButton::handleReleased()
{
    // A release on the selected button of an exclusive group leaves that group with nothing
    // selected.
    if (isEnabled())
        setSelected(!selected, font().pointSize());
}
