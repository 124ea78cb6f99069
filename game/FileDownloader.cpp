/*
 * Starts one GET on construction, buffers the whole reply body and then emits finished(), after a
 * network error as well as after success.
 */
#include "FileDownloader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

FileDownloader::FileDownloader(QUrl url)
{
    connect(&manager, &QNetworkAccessManager::finished, this, &FileDownloader::fileDownloaded);
    reply = manager.get(QNetworkRequest(url));
}

FileDownloader::~FileDownloader()
{
    abort();
}

void FileDownloader::abort()
{
    if (reply && !done) {
        QNetworkReply* r = reply;
        // Cleared first because QNetworkReply::abort() emits finished at once; fileDownloaded()
        // then sees a mismatch and ignores the reply.
        reply = nullptr;
        r->abort();
        r->deleteLater();
    }
}

void FileDownloader::fileDownloaded(QNetworkReply* pReply)
{
    if (pReply != reply)
        return;
    data = pReply->readAll();
    done = true;
    pReply->deleteLater();
    emit finished();
}
