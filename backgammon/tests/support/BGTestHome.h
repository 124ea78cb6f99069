#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// One temporary folder for a whole test run, holding the settings, the data folder and the home
// folder (the match files go there). Made in the suite's initMain, removed in cleanupTestCase.
class BGTestHome
{
public:
    static void make()
    {
        dir() = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir()->filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir()->filePath("data")));
        qputenv("HOME", QFile::encodeName(dir()->path()));
    }
    static void remove()
    {
        delete dir();
        dir() = nullptr;
    }
    static QTemporaryDir* get() { return dir(); }

private:
    static QTemporaryDir*& dir()
    {
        static QTemporaryDir* d = nullptr;
        return d;
    }
};
