// The real client run by a script: logs in with the nick and password given, enters a room from
// the listing page and then follows its steps the way a member would, through the pages'
// functions and the game's hot spots. One line per milestone on stdout ("OK ...", "BOX ...",
// "FAIL ..."); exit 1 on the first failure.
//
//   qvl_e2e_client --nick N --password P --room TEXT [--shots DIR] [--step-seconds S] step...
//
// Steps (T table, S seat):
//   see:NICK         NICK shows in the room's population     gone:NICK   NICK has left the room
//   chat:TEXT        a room chat line                         expect:TEXT some page shows TEXT
//   sit:T:S          sit down                                 watch:T:S   watch seat S of table T
//   taken:T:S        someone sits at seat S                   start       the seat menu's Start
//   panel            the match-start panel is up              length:N    the panel's arrows to N
//   ok               the panel's Ok                           restored    a stored match came back
//   follow           the board moves away from the start      score       a score shows
//   bot              the panel's bot-play row (Bots room)
//   play             play by clicks to the end of the match   play:N      N own actions, then stop
//                    (or until "stop" arrives on stdin)
//   playon           play until the other player leaves the table and the game goes with him
//   double           play on to the own turn before a roll where a double may be offered, click
//                    the board's Double area, say yes; then the other side's answer ("OK double
//                    taken cube=C" or "OK double dropped score=A-B")
//   resign:N         play on to the own turn before a roll, click Resign and choose N times the
//                    cube; then the answer ("OK resign accepted points=P score=A-B" or "OK resign
//                    rejected points=P")
//   friend:NICK      add NICK to the friends list             online:NICK NICK is an online friend
//   pm:NICK:TEXT     a private chat line to NICK              friends     show the friends list
//   lobby            show the lobby page                      game:T      show table T's game page
//   shot:NAME        the window to DIR/NAME.png               quit        close the main page
//   boxes:yes|no     how message boxes are answered from now on (yes by default)
//   wait:WORD        until WORD arrives as a line on stdin (the test's go-ahead)
// The end of stdin closes the client (its test is gone); run it with stdin open.
#include "LoginDialogScript.h"
#include "PasswordVault.h"
#include "QVLClient.h"
#include "QVLGame.h"
#include "QVLMobileFriends.h"
#include "QVLSettings.h"
#include "QVLSiteIndex.h"
#include "QVLTableIndex.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"
#include "friendsList.h"
#include "support/BGClicks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{

QVariant call(QObject* object, const char* function, const QVariantList& args = {})
{
    QVariant result;
    if (!object)
        return result;
    QGenericArgument a[4];
    for (int i = 0; i < args.size() && i < 4; ++i)
        a[i] = Q_ARG(QVariant, args[i]);
    QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2], a[3]);
    return result;
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Every text an item or its children show (Text, Label, TextEdit: anything with a text property).
void collectTexts(QObject* object, QStringList& out, const QString& under = QString(), bool inside = false)
{
    if (!object)
        return;
    inside = inside || under.isEmpty() || object->objectName() == under;
    if (inside) {
        const QVariant text = object->property("text");
        if (text.isValid() && !text.toString().isEmpty())
            out << text.toString();
        const QVariant body = object->property("bodyTextText");
        if (body.isValid() && !body.toString().isEmpty())
            out << body.toString();
    }
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems())
            collectTexts(child, out, under, inside);
    }
}

class Driver : public QObject
{
public:
    Driver(QString room, QStringList steps, QString shots, int stepSeconds)
        : room(std::move(room)), steps(std::move(steps)), shots(std::move(shots)), stepMs(stepSeconds * 1000)
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, &Driver::poll);
        // A box opened by a step's own click runs inside that step's poll, where the poll timer
        // does not fire again: boxes have their own timer.
        boxTimer.setInterval(20);
        connect(&boxTimer, &QTimer::timeout, this, [this] { answerBox(); });
        connect(&input, &QSocketNotifier::activated, this, &Driver::readInput);
    }

    void begin(QVLClientParts& p)
    {
        parts = p;
        root = p.root;
        if (p.loginResult != QLatin1String("Success")) {
            fail(QStringLiteral("site login: %1 (friends %2, status %3)")
                     .arg(p.loginResult, p.friendsLogin, p.statusField));
            return;
        }
        say(QStringLiteral("OK logged in"));
        stepClock.start();
        timer.start();
        boxTimer.start();
    }

    bool failed = false;

private:
    void readInput()
    {
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            // The test that started this client is gone: so is the client.
            input.setEnabled(false);
            say(QStringLiteral("NOTE stdin closed"));
            quit();
            return;
        }
        pendingInput += QByteArray(buffer, int(n));
        int end;
        while ((end = pendingInput.indexOf('\n')) >= 0) {
            heard << QString::fromUtf8(pendingInput.left(end)).trimmed();
            pendingInput.remove(0, end + 1);
        }
    }

    QObject* stack() const { return root ? root->findChild<QObject*>(QStringLiteral("stackView")) : nullptr; }

    QList<QObject*> pages() const
    {
        QList<QObject*> out;
        QObject* s = stack();
        const int n = s ? s->property("count").toInt() : 0;
        for (int i = 0; i < n; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(s, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item)
                out << item;
        }
        return out;
    }

    QObject* page(const QString& windowType) const
    {
        for (QObject* p : pages())
            if (p->property("windowType").toString() == windowType)
                return p;
        return nullptr;
    }

    QVLGame* game() const { return table > 0 ? dynamic_cast<QVLGame*>(qvlGame.value(table)) : nullptr; }

    void fail(const QString& why)
    {
        failed = true;
        say(QStringLiteral("FAIL %1").arg(why));
        timer.stop();
        quit();
    }

    // Closes the main page once the event loop runs (a close before it would be missed).
    void quit()
    {
        timer.stop();
        QTimer::singleShot(0, this, [this] {
            if (auto* window = qobject_cast<QQuickWindow*>(root.data()))
                window->close();
        });
    }

    void next(const QString& okLine = QString())
    {
        if (!okLine.isEmpty())
            say(QStringLiteral("OK ") + okLine);
        ++current;
        actions = 0;
        stepClock.restart();
    }

    // A message box of the game or the lobby: said and answered by the policy.
    bool answerBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return false;
        if (box == lastBox)
            return true;
        lastBox = box;
        say(QStringLiteral("BOX %1 %2").arg(box->text(), box->informativeText()).simplified());
        QAbstractButton* pick = nullptr;
        // A question with its own choices (the resign question's points) that a step picked.
        for (QAbstractButton* b : box->buttons())
            if (!choiceText.isEmpty() && b->text().trimmed() == choiceText)
                pick = b;
        if (pick) {
            choiceText.clear();
        } else {
            for (QAbstractButton* b : box->buttons()) {
                const auto role = box->buttonRole(b);
                if ((boxesYes && (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole)) ||
                    (!boxesYes && (role == QMessageBox::NoRole || role == QMessageBox::RejectRole)))
                    pick = b;
            }
        }
        if (!pick && !box->buttons().isEmpty())
            pick = box->buttons().first();
        QPointer<QMessageBox> guard(box);
        QTimer::singleShot(0, box, [guard, pick] {
            if (guard && pick)
                pick->click();
        });
        return true;
    }

    void poll()
    {
        if (!root) {
            timer.stop();
            return;
        }
        if (answerBox() || busy)
            return;
        if (current >= steps.size() + 1) {
            timer.stop();
            return;
        }
        if (stepClock.elapsed() > stepMs) {
            if (parts.friends) {
                const friendsList& model = parts.friends->friendsModel;
                for (int row = 0; row < model.rowCount(); ++row) {
                    const QModelIndex i = model.index(row, 0);
                    say(QStringLiteral("NOTE friends row %1 %2 %3")
                            .arg(model.data(i, friendsList::GroupNameRole).toString(),
                                 model.data(i, friendsList::UserNameRole).toString(),
                                 model.data(i, friendsList::IconStatusRole).toString()));
                }
            }
            fail(QStringLiteral("timed out at %1")
                     .arg(current == 0 ? QStringLiteral("entering ") + room : steps.value(current - 1)));
            return;
        }
        busy = true;
        QPointer<Driver> self(this);
        if (current == 0)
            enterRoom();
        else
            runStep(steps.at(current - 1));
        if (self)
            busy = false;
    }

    void enterRoom()
    {
        QObject* listing = call(root, "pageAt", {0}).value<QObject*>();
        QVLSiteIndex* site = parts.site;
        if (!listing || !site)
            return;
        if (root->property("lobbyOpened").toBool()) {
            if (page(QStringLiteral("Lobby")) && parts.tables->isLoggedIn() && parts.tables->getLobbyPlayerCount() > 0)
                next(QStringLiteral("entered ") + room);
            return;
        }
        // One click at a time; a click that opened nothing (a header row, a page not ready yet)
        // is followed by one on the next matching row.
        if (sinceAction.isValid() && sinceAction.elapsed() < 1500)
            return;
        for (int n = 0; n < site->rowCount(); ++n) {
            const int row = (lastRow + 1 + n) % site->rowCount();
            const QModelIndex index = site->index(row, 0);
            bool match = false;
            for (int role : site->roleNames().keys())
                match = match || site->data(index, role).toString().contains(room, Qt::CaseInsensitive);
            if (match) {
                lastRow = row;
                sinceAction.start();
                if (!clicked)
                    shot(QStringLiteral("listing"));
                clicked = true;
                call(listing, "pickRow", {row, int(Qt::LeftButton)});
                return;
            }
        }
    }

    bool showsText(const QString& text, const QString& under = QString()) const
    {
        QStringList texts;
        for (QObject* p : pages())
            collectTexts(p, texts, under);
        for (const QString& t : texts)
            if (t.contains(text))
                return true;
        return false;
    }

    QObject* lobbyPage() const { return page(QStringLiteral("Lobby")); }

    void runStep(const QString& step)
    {
        const QString verb = step.section(':', 0, 0);
        const QString arg = step.section(':', 1);
        const QString arg1 = step.section(':', 1, 1);
        const QString arg2 = step.section(':', 2);
        QVLTableIndex* tables = parts.tables;

        if (verb == "see") {
            if (showsText(arg, QStringLiteral("populationView")))
                next(QStringLiteral("saw ") + arg);
        } else if (verb == "gone") {
            if (!showsText(arg, QStringLiteral("populationView")))
                next(QStringLiteral("gone ") + arg);
        } else if (verb == "chat") {
            call(lobbyPage(), "setText", {arg});
            call(lobbyPage(), "sendEntry");
            next(QStringLiteral("said ") + arg);
        } else if (verb == "expect") {
            if (showsText(arg))
                next(QStringLiteral("shown ") + arg);
        } else if (verb == "sit" || verb == "watch") {
            const int t = arg1.toInt();
            const int s = arg2.toInt();
            if (actions == 0) {
                table = t;
                call(lobbyPage(), "seat", {t, verb == "sit" ? s : -s, false});
                ++actions;
            }
            if (verb == "sit" ? tables->isSitting(t, s) : game() != nullptr)
                next(QStringLiteral("%1 %2 %3").arg(verb == "sit" ? "seated" : "watching").arg(t).arg(s));
        } else if (verb == "taken") {
            if (!tables->seatAvailable(arg1.toInt(), arg2.toInt()))
                next(QStringLiteral("taken ") + arg);
        } else if (verb == "start") {
            if (actions == 0) {
                call(lobbyPage(), "seat", {table, 1, true});
                ++actions;
            }
            if (game())
                next(QStringLiteral("game ") + QString::number(table));
        } else if (verb == "panel") {
            // After a match its result stays on the board until a click brings the panel.
            if (QVLGame* g = game(); g && g->ownPhase == PhaseMatchOver && actions == 0) {
                click(QPoint(300, 200));
                ++actions;
            }
            if (QVLGame* g = game(); g && g->ownPhase == PhaseMatchStart)
                next(QStringLiteral("panel length=%1").arg(g->chosenMatchLength));
        } else if (verb == "length") {
            QVLGame* g = game();
            if (!g || g->ownPhase != PhaseMatchStart)
                return fail(QStringLiteral("no panel for the length"));
            const int want = arg.toInt();
            for (int guard = 0; guard < 70 && g && g->chosenMatchLength != want; ++guard)
                click(g->chosenMatchLength > want ? lengthDownPoint() : lengthUpPoint());
            if (game() && game()->chosenMatchLength == want)
                next(QStringLiteral("length %1").arg(want));
            else
                fail(QStringLiteral("length stays %1").arg(game() ? game()->chosenMatchLength : -1));
        } else if (verb == "ok") {
            QVLGame* g = game();
            if (g && actions == 0 && g->ownPhase == PhaseMatchStart) {
                click(okPoint(g));
                ++actions;
            }
            if (game() && game()->ownPhase != PhaseMatchStart && game()->getrealmatchlength() > 0)
                next(QStringLiteral("match started length=%1").arg(game()->getrealmatchlength()));
        } else if (verb == "bot") {
            // The panel's bot-play row: the bot takes the empty seat once its relay answers.
            QVLGame* g = game();
            if (g && actions == 0 && g->ownPhase == PhaseMatchStart) {
                click(matchClockAvailable ? QPoint(300, 130) : QPoint(300, 225));
                ++actions;
            }
            if (game() && game()->botMatch)
                next(QStringLiteral("bot match"));
        } else if (verb == "follow") {
            // A watcher's board leaves the starting position as the players move.
            QVLGame* g = game();
            int own = 0;
            for (int i = 0; g && i < 26; ++i)
                own += g->ownBoard[i];
            const bool start =
                g && g->ownBoard[24] == 2 && g->ownBoard[13] == 5 && g->ownBoard[8] == 3 && g->ownBoard[6] == 5;
            if (g && own == 15 && !start)
                next(QStringLiteral("board moving"));
        } else if (verb == "score") {
            // A score shows (a watcher's view of the match's end).
            if (QVLGame* g = game(); g && g->getrealscore(0) + g->getrealscore(1) > 0)
                next(QStringLiteral("score %1-%2").arg(g->getrealscore(0)).arg(g->getrealscore(1)));
        } else if (verb == "restored") {
            if (QVLGame* g = game(); g && g->restoredMatch && g->ownPhase != PhaseMatchStart)
                next(QStringLiteral("restored score=%1-%2 length=%3")
                         .arg(g->getrealscore(0))
                         .arg(g->getrealscore(1))
                         .arg(g->getrealmatchlength()));
        } else if (verb == "play") {
            play(arg.isEmpty() ? -1 : arg.toInt());
        } else if (verb == "playon") {
            // The game goes when the other player leaves the table mid-match: so does the step.
            if (!game())
                return next(QStringLiteral("game gone"));
            play(-1);
        } else if (verb == "double") {
            play(-1, OfferDouble);
        } else if (verb == "resign") {
            if (arg.toInt() < 1 || arg.toInt() > 3)
                return fail(QStringLiteral("resign needs 1, 2 or 3: ") + step);
            play(-1, OfferResign, arg.toInt());
        } else if (verb == "friend") {
            // The friends page's "Add Friend" entry, answered with the nick.
            tables->requestFriendAction(arg, QString(), 3, 1);
            next(QStringLiteral("asked friend ") + arg);
        } else if (verb == "online") {
            // A friend just added shows once the list is built again: when its page comes to the
            // front, as the member opens it to look.
            if (friendOnline(arg))
                return next(QStringLiteral("online ") + arg);
            if (!sinceAction.isValid() || sinceAction.elapsed() > 1000) {
                call(root, "moveToFriends", {0});
                sinceAction.start();
            }
        } else if (verb == "pm") {
            // The friends list's second click on a friend: the open chat, or a new one.
            QObject* chat = nullptr;
            if (call(root, "findAndMoveToChat", {arg1}).toBool()) {
                QObject* s = stack();
                chat = s ? s->property("currentItem").value<QObject*>() : nullptr;
                if (chat && chat->property("windowType").toString() != "Chat")
                    chat = nullptr;
            }
            if (!chat) {
                if (actions == 0)
                    tables->requestFriendAction(arg1, QString(), 92, 1);
                ++actions;
                return;
            }
            call(chat, "setText", {arg2});
            call(chat, "sendEntry");
            next(QStringLiteral("told %1 %2").arg(arg1, arg2));
        } else if (verb == "tables") {
            // The room's table count, with a player seen at the last table's seat when there is one.
            if (tables->rowCount() == arg.toInt() && tables->tableText(arg.toInt() - 1).startsWith("Table " + arg))
                next(QStringLiteral("tables ") + arg);
        } else if (verb == "room") {
            // Another room: the session ends, the listing comes back, and the new room is picked there.
            if (room != arg) {
                room = arg;
                lastRow = -1;
                clicked = false;
                sinceAction.invalidate();
                tables->stopQVLCommunications();
                return;
            }
            enterRoom();
        } else if (verb == "friends") {
            call(root, "moveToFriends", {0});
            next(QStringLiteral("friends page"));
        } else if (verb == "lobby") {
            call(root, "moveToLobby", {0});
            next(QStringLiteral("lobby page"));
        } else if (verb == "game") {
            call(root, "moveToGame", {arg.toInt()});
            next(QStringLiteral("game page"));
        } else if (verb == "shot") {
            shot(arg);
            next(QStringLiteral("shot ") + arg);
        } else if (verb == "boxes") {
            boxesYes = arg == "yes";
            next(QStringLiteral("boxes ") + arg);
        } else if (verb == "wait") {
            // No deadline: the test that writes the word has its own.
            stepClock.restart();
            if (heard.contains(arg))
                next(QStringLiteral("heard ") + arg);
        } else if (verb == "quit") {
            next(QStringLiteral("quit"));
            quit();
        } else {
            fail(QStringLiteral("unknown step ") + step);
        }
    }

    bool friendOnline(const QString& nick) const
    {
        if (!parts.friends)
            return false;
        const friendsList& model = parts.friends->friendsModel;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex i = model.index(row, 0);
            if (model.data(i, friendsList::UserNameRole).toString() == nick &&
                model.data(i, friendsList::IconStatusRole).toString().contains("Online"))
                return true;
        }
        return false;
    }

    void click(QPoint p, int button = 1)
    {
        QPointer<QVLTableIndex> tables = parts.tables;
        if (tables)
            tables->mouseDown(p.x(), p.y(), button, table);
        if (tables)
            tables->mouseUp(p.x(), p.y(), button, table);
    }

    // What a click may change; a new click waits until it changed, or a while has passed.
    QByteArray signature(QVLGame* g) const
    {
        QByteArray s;
        s += char(g->ownPhase);
        s += char(g->oppPhase);
        for (int i = 0; i < 26; ++i)
            s += char(g->ownBoard[i]) + char(g->oppBoard[i]);
        for (int i = 0; i < 4; ++i)
            s += char(g->getrealdice(i));
        return s;
    }

    enum Offer { NoOffer, OfferDouble, OfferResign };

    // Whether the own side may double now (the rules' own refusals would only show a message).
    static bool mayDouble(QVLGame* g)
    {
        const bool cubeHere = g->cubeExponent == 0 || (g->cubeOwner == 0 && g->cubeExponent <= 5);
        return cubeHere && !g->noHitRule && !g->TestCrawfordRule() &&
               (1 << g->cubeExponent) + g->getrealscore(0) < g->getrealmatchlength();
    }

    // The middle of the Double area: the centred cube, or the own cube once taken.
    static QPoint cubePoint(const QVLGame* g)
    {
        if (g->flatBoard)
            return g->cubeExponent == 0 ? QPoint(602, 235) : QPoint(602, 420);
        return g->cubeExponent == 0 ? QPoint(693, 173) : QPoint(726, 357);
    }

    static QPoint resignPoint(bool flat) { return flat ? QPoint(680, 287) : QPoint(258, 427); }

    // The other side's answer to the offer made, once it came: the cube turned or the game went
    // to the offerer (double); the points went to the other side or the own side may act again
    // (resign).
    bool offerAnswered(QVLGame* g, Offer offer)
    {
        const QString score = QStringLiteral("%1-%2").arg(g->getrealscore(0)).arg(g->getrealscore(1));
        QString answer;
        if (offer == OfferDouble) {
            if (g->cubeExponent > offerCube)
                answer = QStringLiteral("double taken cube=%1").arg(1 << g->cubeExponent);
            else if (g->getrealscore(0) > offerScore[0])
                answer = QStringLiteral("double dropped score=") + score;
        } else if (g->getrealscore(1) > offerScore[1]) {
            answer = QStringLiteral("resign accepted points=%1 score=%2").arg(offerPoints).arg(score);
        } else if (g->ownPhase != PhaseLocked) {
            answer = QStringLiteral("resign rejected points=%1").arg(offerPoints);
        }
        if (answer.isEmpty())
            return false;
        offerMade = false;
        next(answer);
        return true;
    }

    void play(int limit, Offer offer = NoOffer, int resignLevel = 0)
    {
        QVLGame* g = game();
        if (!g)
            return fail(QStringLiteral("no game to play"));
        if (offer != NoOffer && offerMade) {
            offerAnswered(g, offer);
            return;
        }
        // The match is over when the panel is back (seat 1) or the match-over phase came.
        if (started && (g->ownPhase == PhaseMatchStart || g->ownPhase == PhaseMatchOver)) {
            if (offer != NoOffer)
                return fail(QStringLiteral("the match ended before the offer"));
            const int own = g->getrealscore(0);
            const int other = g->getrealscore(1);
            started = false;
            next(QStringLiteral("match over winner=%1 score=%2-%3")
                     .arg(own > other ? parts.tables->returnUsername() : QStringLiteral("other"))
                     .arg(own)
                     .arg(other));
            return;
        }
        // Only a match under way counts: the loser of the last one keeps its length until the next.
        if (g->getrealmatchlength() > 0 && g->ownPhase != PhaseMatchStart && g->ownPhase != PhaseMatchOver)
            started = true;
        if (limit >= 0 && actions >= limit)
            return next(QStringLiteral("played %1").arg(limit));
        if (heard.removeAll(QStringLiteral("stop")) > 0)
            return next(QStringLiteral("stopped playing"));
        const QByteArray now = signature(g);
        if (now == lastSignature && sinceAction.isValid() && sinceAction.elapsed() < 1500)
            return;
        const bool flat = g->flatBoard;
        QPointer<QVLGame> guard(g);
        auto act = [&](QPoint p, int button) {
            lastSignature = signature(g);
            sinceAction.start();
            stepClock.restart(); // a match is one long step: its deadline counts from the last action
            click(p, button);
            ++actions;
        };
        if (offer != NoOffer && g->ownPhase == PhaseBeforeRoll && (offer == OfferResign || mayDouble(g))) {
            offerMade = true;
            offerCube = g->cubeExponent;
            offerScore[0] = g->getrealscore(0);
            offerScore[1] = g->getrealscore(1);
            offerPoints = resignLevel << g->cubeExponent;
            // The resign question offers one, two and three times the cube.
            if (offer == OfferResign)
                choiceText = QStringLiteral("%1 points").arg(offerPoints);
            act(offer == OfferDouble ? cubePoint(g) : resignPoint(flat), 1);
            choiceText.clear();
            if (!guard)
                return fail(QStringLiteral("the game went away during the offer"));
            // The question was answered inside the click: the offer is out now (or answered).
            const bool scored = g->getrealscore(0) != offerScore[0] || g->getrealscore(1) != offerScore[1];
            const bool out = offer == OfferDouble
                                 ? g->ownPhase == PhaseAwaitDoubleAnswer || g->cubeExponent != offerCube
                                 : g->ownPhase == PhaseLocked;
            if (!out && !scored) {
                offerMade = false;
                return fail(QStringLiteral("no %1 offered (phase %2)")
                                .arg(offer == OfferDouble ? "double" : "resign")
                                .arg(int(g->ownPhase)));
            }
            say(QStringLiteral("OFFERED %1")
                    .arg(offer == OfferDouble ? QStringLiteral("double")
                                              : QStringLiteral("resign %1").arg(offerPoints)));
            return;
        }
        if ((g->ownPhase == PhaseOpeningRoll && (g->ownButtons & 0x08)) || g->ownPhase == PhaseBeforeRoll)
            return act(rollPoint(flat), 1);
        // A double, resignation or time-out offered: the board's accept or reject button, as the
        // boxes policy says.
        if (g->ownPhase == PhaseAnswerDouble || g->ownPhase == PhaseAnswerResign || g->ownPhase == PhaseAnswerTimeout) {
            say(QStringLiteral("OFFER %1 %2")
                    .arg(g->ownPhase == PhaseAnswerDouble   ? "double"
                         : g->ownPhase == PhaseAnswerResign ? "resign"
                                                            : "timeout",
                         boxesYes ? "accepted" : "rejected"));
            if (flat)
                return act(boxesYes ? QPoint(435, 260) : QPoint(505, 255), 1);
            return act(boxesYes ? QPoint(507, 200) : QPoint(577, 195), 1);
        }
        if (g->ownPhase != PhaseMoving)
            return;
        if (g->FinishedMove_own())
            return act(donePoint(flat), 1);
        const bool doubles = g->getrealdice(2) != 0;
        for (int slot = 0; slot < (doubles ? 4 : 2); ++slot) {
            const int die = g->getrealdice(slot);
            if (die <= 0)
                continue;
            for (int from = 25; from >= 1; --from) {
                if (!guard || g->ownBoard[from] <= 0 || !g->TestValidMove(from, die))
                    continue;
                const QByteArray before = signature(g);
                act(placePoint(from, flat), slot == 1 ? 2 : 1);
                if (!guard || signature(g) != before)
                    return;
            }
        }
    }

    void shot(const QString& name)
    {
        auto* window = qobject_cast<QQuickWindow*>(root.data());
        if (shots.isEmpty() || !window)
            return;
        const QImage image = window->grabWindow();
        const QString file = QDir(shots).filePath(name + ".png");
        if (!image.save(file))
            say(QStringLiteral("NOTE no picture %1").arg(file));
    }

    QString room;
    QStringList steps;
    QString shots;
    int stepMs;
    QVLClientParts parts;
    QPointer<QObject> root;
    QTimer timer;
    QTimer boxTimer;
    QSocketNotifier input{0, QSocketNotifier::Read};
    QByteArray pendingInput;
    QStringList heard;
    QElapsedTimer stepClock;
    QElapsedTimer sinceAction;
    QByteArray lastSignature;
    QPointer<QMessageBox> lastBox;
    QString choiceText; // the button a step wants picked in the next question with such a button
    int current = 0;
    int actions = 0;
    int table = 0;
    int lastRow = -1;
    bool clicked = false;
    bool busy = false;
    bool started = false;
    bool boxesYes = true;
    // The offer of a double or resign step, until its answer came.
    bool offerMade = false;
    int offerCube = 0;
    int offerScore[2] = {0, 0};
    int offerPoints = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qvlChooseRendering();
    QApplication app(argc, argv);
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();
    PasswordVault::setCredentialStoreEnabled(false);

    QString nick, password, room, shots;
    int stepSeconds = 60;
    QStringList steps;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--nick" && hasValue)
            nick = args[++i];
        else if (a == "--password" && hasValue)
            password = args[++i];
        else if (a == "--room" && hasValue)
            room = args[++i];
        else if (a == "--shots" && hasValue)
            shots = args[++i];
        else if (a == "--step-seconds" && hasValue)
            stepSeconds = args[++i].toInt();
        else
            steps << a;
    }
    if (nick.isEmpty() || password.isEmpty() || room.isEmpty()) {
        std::fprintf(stderr, "usage: qvl_e2e_client --nick N --password P --room TEXT [--shots DIR] step...\n");
        return 2;
    }
    answerFriendsLoginDialog(true, nick, password, 1);
    Driver driver(room, steps, shots, stepSeconds);
    QVLClientOptions options;
    bool ran = false;
    options.onEventLoop = [&](QVLClientParts& parts) {
        ran = true;
        driver.begin(parts);
    };
    // Start-up that ends before the event loop (a refused login, say) is a failure of the script.
    options.onFinished = [&](QVLClientParts& parts) {
        if (!ran) {
            driver.failed = true;
            say(QStringLiteral("FAIL start-up: friends %1, status %2, site login %3")
                    .arg(parts.friendsLogin, parts.statusField, parts.loginResult));
        }
    };
    const int code = qvlRunClient(app, options);
    if (driver.failed)
        return 1;
    say(QStringLiteral("OK exit %1").arg(code));
    return code;
}
