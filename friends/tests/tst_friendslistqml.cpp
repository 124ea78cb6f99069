// The friends list as the pages use it: a context property "qmlFriendModel" in a real QML engine,
// read through a ListView by role name and called through its slots, with the model tester on.
#include "QT_ClientWindow.h"
#include "friendsList.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopedPointer>
#include <QtTest>

// Fills a model from C++, loads an inline page on top of it and compares what the page shows with
// literal strings. The test reaches the page through its root object: properties give the counts,
// and invoked functions rebuild the list or return one row's text. Rows change only on a rebuild,
// so the steps run in order: counts before it, rows after it, then a removal.
class TestFriendsListQml : public QObject
{
    Q_OBJECT

private slots:
    void listViewReadsTheRoles();
};

void TestFriendsListQml::listViewReadsTheRoles()
{
    QT_ClientWindow window;
    friendsList model;
    model.parentWindow = &window;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.addToBlockedList(PlayerItem(50, "pest", "", 0, 0, 0, 2, 0));
    // ushort(-25) wraps to 65511, yet the row expected below shows 25.png.
    model.addToFriendsList(PlayerItem(42, "bob", "Pals", 17, 0, 0, ushort(-25), 0));

    QQmlEngine engine;
    // Must be set before create(), because the page's bindings call the model while it is being
    // built.
    engine.rootContext()->setContextProperty("qmlFriendModel", &model);
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick 2.12
Item {
    width: 300; height: 600
    property alias count: list.count
    property string popListCount: "Friends " + qmlFriendModel.getFriendsPlayerCount() + ", Block "
        + qmlFriendModel.getBlockedFriendsCount() + ", Ignore " + qmlFriendModel.getIgnoredFriendsCount()
    function rebuild() { qmlFriendModel.defaultGroupPopList() }
    function rowText(i) { list.currentIndex = i; return list.currentItem ? list.currentItem.text : "" }
    ListView {
        id: list
        anchors.fill: parent
        model: qmlFriendModel
        delegate: Text {
            text: IdRole + ":" + UserNameRole + ":" + IconStatusRole + ":" + IconPlayerRole + ":"
                  + GroupNameRole + ":" + UserIDRole
        }
    }
})",
                      QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // These totals come from the lists, not the rows: Bob is counted while the view still lacks
    // him.
    QCOMPARE(root->property("popListCount").toString(), QString("Friends 1, Block 1, Ignore 0"));

    // Bob came after the last rebuild: he shows once the page rebuilds the list.
    QCOMPARE(root->property("count").toInt(), 4);
    QMetaObject::invokeMethod(root.data(), "rebuild");
    QTRY_COMPARE(root->property("count").toInt(), 6);

    QStringList rows;
    for (int i = 0; i < 6; ++i) {
        QVariant text;
        // Functions declared in QML without types take and return QVariant, so both arguments must
        // be QVariant for the call to match.
        QMetaObject::invokeMethod(root.data(), "rowText", Q_RETURN_ARG(QVariant, text), Q_ARG(QVariant, i));
        rows << text.toString();
    }
    // Group headers carry user id -1; the empty ignore group holds a nameless placeholder with id
    // 0.
    QCOMPARE(rows, QStringList({"0:Pals::0.png:Pals:-1", "1:bob:Ico__Overlay_Busy.png:25.png:Pals:42",
                                "2:Blocked Players::0.png:Blocked Players:-1",
                                "3:pest:Ico__Overlay_Offline.png:2.png:Blocked Players:50",
                                "4:Ignore In Lobby::0.png:Ignore In Lobby:-1",
                                "5::Ico__Overlay_Offline.png:0.png:Ignore In Lobby:0"}));

    // A removal rebuilds the rows the view shows.
    model.removeFromFriendsList(42);
    // Bob was alone in Pals, so his header goes with him: 6 - 2 = 4.
    QTRY_COMPARE(root->property("count").toInt(), 4);
}

QTEST_MAIN(TestFriendsListQml)
#include "tst_friendslistqml.moc"
