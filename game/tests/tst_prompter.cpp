// The prompt layer: the question each box kind puts, answered by script and by a real
// QMessageBox in its nested loop, and a box whose asker goes away while it is open.
#include "ScriptedPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

// QFETCH and addColumn carry values as meta types, so these three have to be declared before the
// data table can use them.
Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace
{
// Runs `act` on the message box once it is up in its own loop.
void whenBoxShows(std::function<void(QMessageBox*)> act)
{
    // On the heap because it must outlive this function: the caller goes on to open a box that
    // blocks, and the timer fires inside that box's own event loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // Gives null while no modal widget is up or when it is not a message box, and the timer
        // then simply tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before act runs, so act happens once even if it lets events through. Each
        // question therefore needs its own whenBoxShows call first.
        poll->stop();
        // Deferred because this code is running inside the timer's own signal, and deleting it
        // here would destroy the lambda being executed.
        poll->deleteLater();
        act(box);
    });
    poll->start(5);
}

// A copy of what the box showed, taken while it is open, because the box can't be inspected once
// the prompt call has returned.
struct SeenBox {
    QString title, text, informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::WindowFlags flags;
    bool hadParent = false;
};

SeenBox look(QMessageBox* box)
{
    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.informative = box->informativeText();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    // defaultButton gives a null pointer when no default is set, so that case is turned into
    // NoButton before the button is looked up.
    seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    seen.flags = box->windowFlags();
    seen.hadParent = box->parentWidget() != nullptr;
    return seen;
}
} // namespace

class TestPrompter : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void scriptedKinds();
    // Qt Test looks for a data function named after the test with _data added. Both forward to
    // kinds_data, so the scripted and the real box are held to the same table.
    void scriptedKinds_data() { kinds_data(); }
    void realKinds();
    void realKinds_data() { kinds_data(); }
    void realEscapeAndClose();
    void yesNoCancel();
    void parentDeletedInsideTheBox();
    void scriptRunsOutAnswersLikeEscape();
    void installAndRestore();
    void choiceBox();
    void textsShownPlain_data();
    void textsShownPlain();
};

// type, then what the box must show and what answering it returns.
void TestPrompter::kinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("defaultButton");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButton>("press");
    QTest::addColumn<bool>("result");

    using B = QMessageBox;
    // The flags are built explicitly because the column's type is StandardButtons; a bare B::Ok is
    // a StandardButton and would not match the column.
    QTest::newRow("0 OK") << 0 << B::StandardButtons(B::Ok) << B::NoButton << B::NoIcon << B::Ok << false;
    QTest::newRow("1 OK warning") << 1 << B::StandardButtons(B::Ok) << B::NoButton << B::Warning << B::Ok << false;
    QTest::newRow("2 OK information") << 2 << B::StandardButtons(B::Ok) << B::NoButton << B::Information << B::Ok
                                      << false;
    // Kinds 3 and 5 differ only in the default button, Yes for 3 and No for 5. Only pressing Yes
    // gives true; OK gives false for every kind.
    QTest::newRow("3 Yes") << 3 << (B::Yes | B::No) << B::Yes << B::Question << B::Yes << true;
    QTest::newRow("3 No") << 3 << (B::Yes | B::No) << B::Yes << B::Question << B::No << false;
    QTest::newRow("4 OK critical") << 4 << B::StandardButtons(B::Ok) << B::NoButton << B::Critical << B::Ok << false;
    QTest::newRow("5 Yes") << 5 << (B::Yes | B::No) << B::No << B::Question << B::Yes << true;
    QTest::newRow("5 No") << 5 << (B::Yes | B::No) << B::No << B::Question << B::No << false;
    // Any other kind sets no buttons: the box shows its own OK.
    QTest::newRow("7 own OK") << 7 << B::StandardButtons(B::NoButton) << B::NoButton << B::NoIcon << B::Ok << false;
    QTest::newRow("-1 own OK") << -1 << B::StandardButtons(B::NoButton) << B::NoButton << B::NoIcon << B::Ok << false;
}

void TestPrompter::scriptedKinds()
{
    QFETCH(int, type);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, defaultButton);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButton, press);
    QFETCH(bool, result);

    // Takes over as the current prompter for as long as it lives, so no window opens in this test.
    ScriptedPrompter prompter;
    // The answer has to be queued before the question is put, because externMsgBox returns with
    // it.
    prompter.answer(press);
    // The informative text comes first and the main text second; different strings are used so
    // that a swap would be noticed.
    QCOMPARE(externMsgBox("the informative text", "the main text", type), result);
    QCOMPARE(prompter.asked.size(), 1);
    const QVLPromptRequest& r = prompter.asked.first();
    QCOMPARE(r.text, QStringLiteral("the main text"));
    QCOMPARE(r.informativeText, QStringLiteral("the informative text"));
    QCOMPARE(r.buttons, buttons);
    QCOMPARE(r.defaultButton, defaultButton);
    QCOMPARE(r.icon, icon);
    QVERIFY(r.onTop);
    QVERIFY(!r.parent);
}

void TestPrompter::realKinds()
{
    QFETCH(int, type);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, defaultButton);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButton, press);
    QFETCH(bool, result);

    SeenBox seen;
    // Capturing by reference works because externMsgBox does not return until the box has been
    // answered.
    whenBoxShows([&](QMessageBox* box) {
        seen = look(box);
        // The click ends the box's loop, so everything worth checking has to be copied before it.
        box->button(press)->click();
    });
    QCOMPARE(externMsgBox("the informative text", "the main text", type), result);
    QCOMPARE(seen.text, QStringLiteral("the main text"));
    QCOMPARE(seen.informative, QStringLiteral("the informative text"));
    QCOMPARE(seen.icon, icon);
    // A QMessageBox given no buttons adds an OK of its own when shown, so kinds 7 and -1 request
    // nothing and still show OK.
    QCOMPARE(seen.buttons, buttons == QMessageBox::NoButton ? QMessageBox::StandardButtons(QMessageBox::Ok) : buttons);
    // When no default was asked for, QMessageBox may choose one itself, so only a requested
    // default is compared.
    if (defaultButton != QMessageBox::NoButton)
        QCOMPARE(seen.defaultButton, defaultButton);
    QVERIFY(!seen.hadParent);
    QVERIFY(seen.flags & Qt::WindowStaysOnTopHint);
    QVERIFY(seen.flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(seen.flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(seen.flags & Qt::WindowContextHelpButtonHint));
}

void TestPrompter::realEscapeAndClose()
{
    // Kind 3 has no Cancel button. QMessageBox treats the single No as its escape button, so
    // Escape and closing both count as No.
    whenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(externMsgBox("i", "t", 3), false);
    whenBoxShows([](QMessageBox* box) { box->close(); });
    QCOMPARE(externMsgBox("i", "t", 3), false);
    // Return takes the default button: Yes for kind 3, No for kind 5.
    whenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    QCOMPARE(externMsgBox("i", "t", 3), true);
    whenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    QCOMPARE(externMsgBox("i", "t", 5), false);
}

void TestPrompter::yesNoCancel()
{
    QWidget owner;
    SeenBox seen;
    whenBoxShows([&](QMessageBox* box) {
        seen = look(box);
        box->button(QMessageBox::No)->click();
    });
    const QString text = "Do you want to take over this BOT?\nYES = Sit and Take Over for Bot\nNO = Kibitz the "
                         "Bot\nCANCEL = Don't do either";
    // The answer is the button itself and not a bool, because No and Cancel mean different things
    // to the caller.
    QCOMPARE(qvlPromptYesNoCancel(&owner, "Sit At Table", text), QMessageBox::No);
    QCOMPARE(seen.title, QStringLiteral("Sit At Table"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QVERIFY(seen.hadParent);

    whenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(qvlPromptYesNoCancel(&owner, "t", "x"), QMessageBox::Cancel);

    // From here on the questions go to the script, so no whenBoxShows is needed.
    ScriptedPrompter prompter;
    prompter.answer(QMessageBox::Yes);
    QCOMPARE(qvlPromptYesNoCancel(&owner, "Sit At Table", text), QMessageBox::Yes);
    // Unlike kinds 3 and 5, this question names no default button.
    QCOMPARE(prompter.asked.first().defaultButton, QMessageBox::NoButton);
    QCOMPARE(prompter.asked.first().parent.data(), &owner);
}

void TestPrompter::parentDeletedInsideTheBox()
{
    // The window that asked goes away while its box is open (the session stops inside it).
    auto* owner = new QWidget;
    // A QPointer turns null when its object is deleted, so it can be tested afterwards without
    // touching the freed widget.
    QPointer<QWidget> alive(owner);
    // Deleting the owner also deletes the box, which is its child, so the prompt must not use the
    // box after its loop ends.
    whenBoxShows([owner](QMessageBox*) { delete owner; });
    // A box that vanishes without an answer counts as Cancel, the same as Escape.
    QCOMPARE(qvlPromptYesNoCancel(owner, "t", "x"), QMessageBox::Cancel);
    QVERIFY(!alive);
    QVERIFY(!QApplication::activeModalWidget());
}

// With no answer queued, a question still returns the value Escape would give, and the prompter
// counts it as unexpected.
void TestPrompter::scriptRunsOutAnswersLikeEscape()
{
    ScriptedPrompter prompter;
    QCOMPARE(externMsgBox("a", "b", 3), false);
    QCOMPARE(qvlPromptYesNoCancel(nullptr, "t", "x"), QMessageBox::Cancel);
    QCOMPARE(prompter.unexpected, 2);
}

// Each scripted prompter puts back the one it found when it is destroyed. They therefore have to
// be destroyed in the reverse order of creation, as the nested blocks do here.
void TestPrompter::installAndRestore()
{
    QVLPrompter* real = QVLPrompter::current();
    QVERIFY(dynamic_cast<QVLMessageBoxPrompter*>(real));
    {
        ScriptedPrompter outer;
        QCOMPARE(QVLPrompter::current(), &outer);
        {
            ScriptedPrompter inner;
            QCOMPARE(QVLPrompter::current(), &inner);
        }
        QCOMPARE(QVLPrompter::current(), &outer);
    }
    QCOMPARE(QVLPrompter::current(), real);
}

void TestPrompter::choiceBox()
{
    // The result is an index into this list, so clicking the second button gives 1.
    const QStringList buttons = {"  4 points  ", "  8 points  ", "  12 points  ", "  Cancel  "};
    QStringList seen;
    int pointSize = 0;
    bool onTop = false;
    whenBoxShows([&](QMessageBox* box) {
        // The buttons as the box lays them out, left to right.
        QList<QAbstractButton*> shown = box->buttons();
        // The list from buttons() need not follow the layout, so the buttons are sorted by their
        // position on screen.
        std::sort(shown.begin(), shown.end(), [](QAbstractButton* l, QAbstractButton* r) {
            return l->mapToGlobal(QPoint()).x() < r->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton* b : shown)
            seen << b->text();
        pointSize = box->font().pointSize();
        onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        // Index 1 after sorting, which is the "  8 points  " button.
        shown.at(1)->click();
    });
    // The 3 is the index of the default button and the 18 the font's point size.
    QCOMPARE(externChoiceBox("Do you want to resign?", buttons, 3, 18), 1);
    // The box must keep the caller's order and not rearrange the buttons to the platform's habit.
    QCOMPARE(seen, buttons);
    QCOMPARE(pointSize, 18);
    QVERIFY(onTop);
    // Return and Escape both take the default, the last button here.
    whenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    QCOMPARE(externChoiceBox("t", buttons, 3, 18), 3);
    whenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(externChoiceBox("t", buttons, 3, 18), 3);
}

// The shown column differs from text only in the last row; markup and entities must appear exactly
// as typed.
void TestPrompter::textsShownPlain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString link = QStringLiteral("<a href=\"http://evil.example/\">click</a>");
    QTest::newRow("a link") << link << link;
    QTest::newRow("a nick in bold") << QStringLiteral("<b>bob</b> voted to boot carol.")
                                    << QStringLiteral("<b>bob</b> voted to boot carol.");
    // Shown as rich text this would turn into "<3 &", so the row catches any decoding.
    QTest::newRow("an entity") << QStringLiteral("&lt;3 &amp;") << QStringLiteral("&lt;3 &amp;");
    QTest::newRow("500 characters whole") << QString(500, QLatin1Char('x')) << QString(500, QLatin1Char('x'));
    // The limit is 500 characters with the ellipsis included: 499 are kept and U+2026 is the
    // 500th.
    QTest::newRow("a long alert cut") << QString(40000, QLatin1Char('y'))
                                      << QString(499, QLatin1Char('y')) + QChar(0x2026);
}

void TestPrompter::textsShownPlain()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The starting values are ones the checks reject, AutoText and links on, so a label that is
    // never found fails the test instead of passing unseen.
    struct Seen {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        bool links = true;
        int width = 0;
        int typedWidth = 0;
    } main, informative;
    whenBoxShows([&](QMessageBox* box) {
        for (auto* seen : {&main, &informative}) {
            // The object names Qt gives to the two labels inside a QMessageBox; they are the only
            // way to tell the labels apart here.
            const QLatin1String name(seen == &main ? "qt_msgbox_label" : "qt_msgbox_informativelabel");
            if (auto* label = box->findChild<QLabel*>(name)) {
                seen->text = label->text();
                seen->format = label->textFormat();
                seen->links = label->openExternalLinks();
                // Measured while the box is open, since its labels are gone by the time the
                // results are checked.
                seen->width = label->sizeHint().width();
                // The width of the raw characters. A label that took the link as markup would show
                // only "click" and ask for much less room.
                seen->typedWidth = label->fontMetrics().horizontalAdvance(label->text());
            }
        }
        box->button(QMessageBox::Ok)->click();
    });
    // The peer's text as a game alert, and the same as a box's main text.
    externMsgBox(text, text, 0);
    for (const auto* seen : {&main, &informative}) {
        QCOMPARE(seen->text, shown);
        QCOMPARE(seen->format, Qt::PlainText);
        QVERIFY(!seen->links);
    }
    // The main label does not wrap: the link takes the room of its text as typed, tags and all.
    if (QByteArray(QTest::currentDataTag()) == "a link")
        QVERIFY2(main.width >= main.typedWidth, qPrintable(QStringLiteral("%1 < %2").arg(main.width).arg(main.typedWidth)));
}

QTEST_MAIN(TestPrompter)
#include "tst_prompter.moc"
