#ifndef TRACERECORDER_H
#define TRACERECORDER_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every Qt message (debug, info, warning, …) while it lives, and still passes each
// one on to the handler that was installed before. One recorder at a time.
class TraceRecorder
{
public:
    TraceRecorder();
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    QStringList lines() const;
    // The recorded lines that hold `text` (case-sensitive).
    QStringList linesContaining(const QString& text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler m_previous;
};

#endif // TRACERECORDER_H
