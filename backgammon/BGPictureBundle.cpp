#include "BGPictureBundle.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initBundle()
{
    Q_INIT_RESOURCE(bgpictures);
}

void bgInitPictures()
{
    static const bool done = (initBundle(), true);
    Q_UNUSED(done);
}
