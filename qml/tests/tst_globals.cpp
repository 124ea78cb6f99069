// Globals.js, the pages' copy of the menu action ids, against the table index's MenuOptions.
#include "MenuOptions.h"
#include "QvlQmlResources.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtTest>

// Holds the action ids that the QML pages read from Globals.js to the names and indices in
// MenuOptions. One test parses the script's text, which pins the order and form of the
// declarations; the other evaluates the script in a QML engine, which pins the values a page gets.
// Both read from the compiled-in resources, so initTestCase has to register those first.
class TestGlobals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileDeclaresEveryIdInOrder();
    void evaluatedValues();
};

void TestGlobals::initTestCase()
{
    qvlInitQmlResources();
}

void TestGlobals::fileDeclaresEveryIdInOrder()
{
    QFile f(QStringLiteral(":/qml/Globals.js"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.startsWith(QLatin1String(".pragma library\n")));
    // MultilineOption lets ^ and $ match at each line, so a declaration must fill its whole line
    // to be seen.
    const QRegularExpression decl(QStringLiteral("^var (\\w+) = (\\d+);$"), QRegularExpression::MultilineOption);
    int i = 0;
    for (auto it = decl.globalMatch(text); it.hasNext(); ++i) {
        const QRegularExpressionMatch m = it.next();
        QCOMPARE(m.captured(1), QString::fromLatin1(MenuOptions::actionName(i)));
        QCOMPARE(m.captured(2).toInt(), i);
    }
    QCOMPARE(i, MenuOptions::kActionCount);
    // Counts the keyword without the pattern, so a line such as "var X = -1;", which the pattern
    // skips, still makes the test fail.
    QCOMPARE(text.count(QStringLiteral("var ")), MenuOptions::kActionCount);
}

void TestGlobals::evaluatedValues()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\n"
                      "import \"qrc:/qml/Globals.js\" as Globals\n"
                      "QtObject { function value(name) { return Globals[name]; }\n"
                      "           property int gameSounds: Globals.ID_GAME_SOUNDS }\n",
                      QUrl(QStringLiteral("qrc:/qml/tst_globals.qml")));
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("gameSounds").toInt(), 99);
    for (int i = 0; i < MenuOptions::kActionCount; ++i) {
        QVariant result;
        QVERIFY(QMetaObject::invokeMethod(object.data(), "value", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, QString::fromLatin1(MenuOptions::actionName(i)))));
        // An unknown name evaluates to undefined and gives an invalid variant. Its toInt() would
        // be 0 and pass for the first action.
        QVERIFY2(result.isValid(), MenuOptions::actionName(i));
        QCOMPARE(result.toInt(), i);
    }
}

QTEST_GUILESS_MAIN(TestGlobals)
#include "tst_globals.moc"
