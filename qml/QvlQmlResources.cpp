/*
 * Registers the qvl_qml resource collection through one plain global function.
 */
#include "QvlQmlResources.h"

#include <QtGlobal>

void qvlInitQmlResources()
{
    Q_INIT_RESOURCE(qvl_qml);
}
