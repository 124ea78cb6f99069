#pragma once

#include "QVLGame.h"

#include <QHash>
#include <QStringList>

class QVLImageProvider;

// A backgammon game whose drawing is logged: every canvas primitive, hot-spot call and redraw
// step becomes one line ("DrawPic2(3702,541,338,40,38)", "DefineHotSpot(103,536,209,48,168,103)",
// "step DrawBG") before the real host paints it. Pictures are named by their resource id,
// "null" for an empty picture, "hl<n>" for the highlight of number strip n. It sits at table 1
// of an image provider of its own, on a canvas of the style's size.
class BGDrawRecorder : public QVLGame
{
public:
    BGDrawRecorder();
    ~BGDrawRecorder() override;

    QStringList calls;
    // Only the lines that start with one of the prefixes.
    QStringList callsStartingWith(const QStringList& prefixes) const;
    // The canvas as the game page would fetch it.
    QPixmap servedCanvas() const;
    // Sizes the canvas for the current style and clock, as the engine does.
    void sizeCanvas();
    // Cuts and highlights the number strips as the engine's game initialisation does.
    void cutHighlights();
    // Sets the own dice from plain values.
    void setDice(int d0, int d1, int d2 = 0, int d3 = 0);
    QString pictureName(const QPixmap& picture) const;

    void SetGameSize(int width, int height) override;
    void SetForegroundColor(int colorref) override;
    void SetBackgroundColor(int colorref) override;
    void SetFont(QString family, int pixelSize, bool bold, bool italic, bool underline) override;
    void SetPenSize(int width) override;
    void UpdateScreen() override;
    void DrawLine(int x1, int y1, int x2, int y2) override;
    void DrawRectangle(int x, int y, int w, int h) override;
    void FillRectangle(int x, int y, int w, int h) override;
    void DrawOval(int x, int y, int w, int h) override;
    void FillOval(int x, int y, int w, int h) override;
    void DrawString(QString text, int x, int y, int w) override;
    void DrawStringCentered(QString text, int x, int y, int w) override;
    void DrawPic(QPixmap pic, int x, int y) override;
    void DrawPic2(QPixmap pic, int x, int y, int w, int h) override;
    void DefineHotSpot(int id, int x, int y, int w, int h, int z) override;
    void RemoveAllHotSpots() override;
    int CheckHotSpot() override;

    void DrawBG() override;
    void DrawBG_Flat() override;
    void DrawAllPieces() override;
    void DrawAllPieces_Flat() override;
    void DrawDice() override;
    void DrawDice_Flat() override;
    void DrawCube() override;
    void DrawCube_Flat() override;
    void DrawPanels() override;
    void DrawPanels_Flat() override;
    void DrawTimer() override;
    void DrawFlatTimer() override;
    void DrawPausePanels() override;
    void DrawOpeningOptions() override;
    void DrawMessages() override;
    void CenterBox(QString text) override;
    void MsgBox4(QString first, QString second) override;
    void CenterBox2(QString first, QString second) override;
    // Every id the host's hit test passes on, in order.
    void HotSpot(int id) override;
    QList<int> hotSpotsHit;

private:
    void record(const QString& line) { calls.append(line); }
    QHash<qint64, QString> names;
    QVLImageProvider* provider;
    QVLImageProvider* previousProvider;
};
