#ifndef SITEPATHS_H
#define SITEPATHS_H

#include <QByteArray>

// The site's request paths, as the fake site records them.
namespace SitePaths
{
inline const QByteArray login = "/login/login.php";
inline const QByteArray listing = "/xx2008xx/mlisting.php";
inline const QByteArray status = "/xx2008xx/mv200804.php";
inline const QByteArray block = "/login/checkBlocked.php";
} // namespace SitePaths

#endif // SITEPATHS_H
