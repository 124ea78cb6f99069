#pragma once

#include <QEvent>
#include <QString>

// The window events that carry comm reports into a window's event handler. The type numbers are
// fixed: the lobby and friends windows dispatch on them.
enum QVLWindowEventType {
    QVLCloseProgramEventType = 1059,
    QVLForceCloseProgramEventType = 1060,
    QVLFileTransferErrorEventType = 1500,
    QVLFileTransferCompleteEventType = 1501,
    QVLShowMessageBoxEventType = 1502,
    QVLDisconnectEventType = 1503,
    QVLStartLobbyEventType = 1504,
    QVLLobbyInitializedEventType = 1505,
    QVLFlagMessageEventType = 1506,
    QVLShowWhiteMessageEventType = 1507,
    QVLReInitializeEventType = 1511,
};

// C strings from the comm read as Latin-1; a null pointer gives an empty string.
inline QString qvlEventText(const char* text)
{
    return text ? QString::fromLatin1(text) : QString();
}

template <int N> class QVLPlainWindowEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(N);
    QVLPlainWindowEvent() : QEvent(kType) {}
};

// A message event: text first, caption second, as the Msg_ operations take them.
class QVLMessageEvent : public QEvent
{
public:
    QVLMessageEvent(QEvent::Type type, QString text, QString caption) : QEvent(type), text(text), caption(caption) {}

    const QString text;
    const QString caption;
};

template <int N> class QVLMessageWindowEvent : public QVLMessageEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(N);
    QVLMessageWindowEvent(const char* text, const char* caption)
        : QVLMessageEvent(kType, qvlEventText(text), qvlEventText(caption))
    {
    }
    QVLMessageWindowEvent(QString text, QString caption) : QVLMessageEvent(kType, text, caption) {}
};

class QVLCloseProgramEvent : public QVLPlainWindowEvent<QVLCloseProgramEventType>
{
};
class QVLForceCloseProgramEvent : public QVLPlainWindowEvent<QVLForceCloseProgramEventType>
{
};
class QVLStartLobbyEvent : public QVLPlainWindowEvent<QVLStartLobbyEventType>
{
};
class QVLLobbyInitializedEvent : public QVLPlainWindowEvent<QVLLobbyInitializedEventType>
{
};
class QVLReInitializeEvent : public QVLPlainWindowEvent<QVLReInitializeEventType>
{
};

class QVLShowMessageBoxEvent : public QVLMessageWindowEvent<QVLShowMessageBoxEventType>
{
    using QVLMessageWindowEvent::QVLMessageWindowEvent;
};
class QVLDisconnectEvent : public QVLMessageWindowEvent<QVLDisconnectEventType>
{
    using QVLMessageWindowEvent::QVLMessageWindowEvent;
};
class QVLFlagMessageEvent : public QVLMessageWindowEvent<QVLFlagMessageEventType>
{
    using QVLMessageWindowEvent::QVLMessageWindowEvent;
};
class QVLShowWhiteMessageEvent : public QVLMessageWindowEvent<QVLShowWhiteMessageEventType>
{
    using QVLMessageWindowEvent::QVLMessageWindowEvent;
};

// A file-transfer event: a number (the error code, or the peer's id) and a text.
template <int N, typename Number> class QVLNumberTextWindowEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(N);
    QVLNumberTextWindowEvent(Number number, const char* text) : QEvent(kType), number(number), text(qvlEventText(text))
    {
    }

    const Number number;
    const QString text;
};

class QVLFileTransferErrorEvent : public QVLNumberTextWindowEvent<QVLFileTransferErrorEventType, int>
{
public:
    using QVLNumberTextWindowEvent::QVLNumberTextWindowEvent;
    int code() const { return number; }
};

class QVLFileTransferCompleteEvent : public QVLNumberTextWindowEvent<QVLFileTransferCompleteEventType, uint>
{
public:
    using QVLNumberTextWindowEvent::QVLNumberTextWindowEvent;
    uint id() const { return number; }
};
