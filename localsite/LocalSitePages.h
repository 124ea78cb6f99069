#pragma once
// The site's own pages that the client opens in the web browser (the help menus' policy,
// guideline and FAQ pages): each a short page of the local site's own.

#include <QByteArray>
#include <QList>

namespace httplib
{
class Server;
}

struct LocalSitePage {
    QByteArray path; // "/sitepolicies/sitefaq.php"
    QByteArray title;
    QByteArray text;
};

// Every page the client opens, in the order of its help menus.
const QList<LocalSitePage>& LocalSitePages();
// The HTML of one page.
QByteArray LocalSitePageHtml(const LocalSitePage& page);
// Serves every page on GET.
void AddLocalSitePages(httplib::Server& server);
