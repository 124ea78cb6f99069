/*
 * Keeps the site's browser pages in one table and registers a GET route for each, with the HTML
 * built once at registration.
 */
#include "LocalSitePages.h"

#include <httplib.h>

const QList<LocalSitePage>& LocalSitePages()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<LocalSitePage> pages{
        {"/sitepolicies/site.php", "QVL Site Features",
         "This is the local site, a stand-in for the Quorvel site on this machine. It has three backgammon "
         "rooms (one with a bot), the friends list and chat, and it keeps stored matches."},
        {"/sitepolicies/cruise.php", "QVL Cruise Guidelines",
         "Be kind to the other members, keep the chat clean, and finish the matches you start."},
        {"/sitepolicies/sitefaq.php", "QVL Site FAQ",
         "How do I get an account? Log in with any new nick and password: the first login registers the nick. "
         "How do I play the bot? Enter \"Backgammon Bots\", sit at a table and pick the bot on the match-start "
         "panel."},
    };
    return pages;
}

QByteArray LocalSitePageHtml(const LocalSitePage& page)
{
    // Title and text go into the markup unescaped, so a page that wants to show < or & must hold
    // the entity.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + page.title + "</title></head>\n<body><h1>" +
           page.title + "</h1>\n<p>" + page.text + "</p>\n</body></html>\n";
}

void AddLocalSitePages(httplib::Server& server)
{
    for (const LocalSitePage& page : LocalSitePages()) {
        // The handler keeps its own copy, because it runs long after this loop's variables are
        // gone.
        const QByteArray html = LocalSitePageHtml(page);
        server.Get(page.path.toStdString(), [html](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            res.set_content(html.toStdString(), "text/html; charset=utf-8");
        });
    }
}
