/*
 * Chooses the rendering before QApplication loads the platform plugin, then sets up resources and
 * game and runs the client.
 */
#include "QVLClient.h"
#include "QVLGame.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qvlChooseRendering();
    QApplication app(argc, argv);
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();
    return qvlRunClient(app);
}
