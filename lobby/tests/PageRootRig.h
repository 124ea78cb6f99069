#pragma once
// The main page as the lobby's table index sees it: a QML root object with the page's declared
// properties and their defaults, and a showAlertWindow that records each alert as "title|message".
// The rig registers the root with the image provider, where the lobby finds it.

#include "QVLImageProvider.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QStringList>

class PageRootRig
{
public:
    PageRootRig()
    {
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\n"
                          "QtObject {\n"
                          "    property bool sendUpdateMessage: false\n"
                          "    property bool staffOrTBX: false\n"
                          "    property bool bannerVisible: true\n"
                          "    property string loginMessageText: \"Logging In ...\"\n"
                          "    property int loginMessagePointSize: 48\n"
                          "    property int loginBehaviorIndex: 0\n"
                          "    property string aboutMobileString: \"\"\n"
                          "    property var alerts: []\n"
                          "    function showAlertWindow(messageLine, titleLine) {\n"
                          "        alerts = alerts.concat([titleLine + \"|\" + messageLine]);\n"
                          "    }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/PageRootRig.qml")));
        root.reset(component.create());
        errors = component.errorString();
        qvlImageProvider = &provider;
        provider.setRootObject(root.data());
    }
    ~PageRootRig()
    {
        if (qvlImageProvider == &provider)
            qvlImageProvider = nullptr;
    }

    QStringList alerts() const
    {
        QVariant v = root->property("alerts");
        if (v.userType() == qMetaTypeId<QJSValue>())
            v = v.value<QJSValue>().toVariant();
        return v.toStringList();
    }
    QVariant property(const char* name) const { return root->property(name); }

    QQmlEngine engine;
    QScopedPointer<QObject> root;
    QString errors;
    QVLImageProvider provider;
};
