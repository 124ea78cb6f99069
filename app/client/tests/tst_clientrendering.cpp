// Which scene graph and X11 OpenGL integration the client asks for, and that the environment still
// chooses when it names them.
#include "QVLClient.h"

#include <QQuickWindow>
#include <QtTest>

// Each row sets up the environment, lets the client choose, and compares the scene graph backend
// and the GL integration variable left behind.
class TestClientRendering : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
};

namespace
{
const char* const kVariables[] = {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QT_XCB_GL_INTEGRATION"};
// Keeps an absent variable apart from one set to the empty string, which the "OpenGL asked for"
// row relies on.
const char kUnset[] = "<unset>";
} // namespace

void TestClientRendering::choice_data()
{
    QTest::addColumn<QByteArray>("quickBackend");
    QTest::addColumn<QByteArray>("glIntegration");
    QTest::addColumn<QString>("expectedBackend");
    QTest::addColumn<QByteArray>("expectedGlIntegration");

    QTest::newRow("nothing set") << QByteArray(kUnset) << QByteArray(kUnset) << "software" << QByteArray("none");
    QTest::newRow("OpenGL asked for") << QByteArray("") << QByteArray(kUnset) << "" << QByteArray(kUnset);
    // The expected backend is empty because sceneGraphBackend() does not reflect QT_QUICK_BACKEND
    // until a window has been constructed, and none is here.
    QTest::newRow("software asked for") << QByteArray("software") << QByteArray(kUnset) << ""
                                        << QByteArray("none");
    QTest::newRow("integration named") << QByteArray(kUnset) << QByteArray("xcb_glx") << "software"
                                       << QByteArray("xcb_glx");
}

void TestClientRendering::choice()
{
    QFETCH(QByteArray, quickBackend);
    QFETCH(QByteArray, glIntegration);
    QFETCH(QString, expectedBackend);
    QFETCH(QByteArray, expectedGlIntegration);

    // Keyed by pointer, not by text, so lookups must use the same kVariables entries.
    QHash<const char*, QByteArray> saved;
    for (const char* v : kVariables) {
        saved.insert(v, qEnvironmentVariableIsSet(v) ? qgetenv(v) : QByteArray(kUnset));
        qunsetenv(v);
    }
    if (quickBackend != kUnset)
        qputenv("QT_QUICK_BACKEND", quickBackend);
    if (glIntegration != kUnset)
        qputenv("QT_XCB_GL_INTEGRATION", glIntegration);
    // The backend is process-wide; without this reset, "software" from the previous row would
    // still be there.
    QQuickWindow::setSceneGraphBackend(QString());

    qvlChooseRendering();
    const QString backend = QQuickWindow::sceneGraphBackend();
    const QByteArray integration =
        qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION") ? qgetenv("QT_XCB_GL_INTEGRATION") : QByteArray(kUnset);

    // Restored before the comparisons, because a failing QCOMPARE returns from the function at
    // once.
    for (const char* v : kVariables) {
        if (saved.value(v) == kUnset)
            qunsetenv(v);
        else
            qputenv(v, saved.value(v));
    }
    QCOMPARE(backend, expectedBackend);
    QCOMPARE(integration, expectedGlIntegration);
}

QTEST_GUILESS_MAIN(TestClientRendering)
#include "tst_clientrendering.moc"
