#pragma once

#include <QString>
#include <QtGlobal>

// Builds one HTML chat line of the room or a table for a reader with the given option word and
// font key. The sender's name arrives raw and is escaped here; the text arrives already escaped
// and decorated by the chat callbacks.
class ChatLineFormat
{
public:
    enum NameForm { RoomName, TableName };

    struct Reader {
        quint16 chatOptions = 0;
        quint32 fontKey = 0;
    };

    static QString build(NameForm form, const Reader& reader, const QString& name, const QString& text,
                         quint32 senderFontKey, qint16 icon, long time, bool plain);
};
