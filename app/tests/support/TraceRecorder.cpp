/*
 * Installs a Qt message handler that stores each message text and passes it on; since the handler
 * is a plain function, the list and the previous handler live in file-level variables rather than
 * in the object.
 */
#include "TraceRecorder.h"

namespace
{
QStringList* recorded = nullptr;
QtMessageHandler forwardTo = nullptr;
} // namespace

TraceRecorder::TraceRecorder()
{
    Q_ASSERT(!recorded);
    recorded = new QStringList;
    m_previous = qInstallMessageHandler(&TraceRecorder::handler);
    forwardTo = m_previous;
}

TraceRecorder::~TraceRecorder()
{
    // The earlier handler goes back before the list is freed.
    qInstallMessageHandler(m_previous);
    forwardTo = nullptr;
    delete recorded;
    recorded = nullptr;
}

void TraceRecorder::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (recorded)
        recorded->append(message);
    if (forwardTo)
        forwardTo(type, context, message);
}

QStringList TraceRecorder::lines() const
{
    return *recorded;
}

QStringList TraceRecorder::linesContaining(const QString& text) const
{
    QStringList found;
    for (const QString& line : qAsConst(*recorded)) {
        if (line.contains(text))
            found << line;
    }
    return found;
}

void TraceRecorder::clear()
{
    recorded->clear();
}
