#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkReply;

// Fetches one URL into memory for LoadURLPic.
class FileDownloader : public QObject
{
    Q_OBJECT

public:
    explicit FileDownloader(QUrl url);
    ~FileDownloader() override;

    QByteArray downloadedData() const { return data; }
    bool isDone() const { return done; }
    // Gives up on a request still running.
    void abort();

signals:
    void downloaded(); // declared for callers that listen for it; never emitted
    void finished();

private slots:
    void fileDownloaded(QNetworkReply* pReply);

private:
    bool done = false;
    QByteArray data;
    QNetworkAccessManager manager;
    QPointer<QNetworkReply> reply;
};
