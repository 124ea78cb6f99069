// The room's option string: which key decides a token, numbers read from fixed places, the
// program-wide results, and the refusal of a clock preset that does not exist.
#include "BGMatchState.h"
#include "BGTableOptions.h"
#include "support/BGRecorder.h"

#include <QtTest>

namespace
{

// A state with the parse applied, and everything a row may look at as one comparable text.
struct Parsed {
    // Must stay declared before s: members are built in declaration order, and s takes the address
    // of rec for all three of its constructor arguments.
    BGRecorder rec;
    BGMatchState s{&rec, &rec, &rec};
    explicit Parsed(const char* text) { BGTableOptions::parse(text, s); }

    // Lists what differs from the defaults, so an empty string means the text changed none of the
    // values looked at. The parts come out in the order of the checks below, not in token order,
    // and the expected strings in tokens_data have to follow that order.
    QString summary() const
    {
        QStringList parts;
        auto flag = [&](const char* name, bool v) {
            if (v)
                parts << name;
        };
        flag("noHit", s.noHitRule);
        flag("tor", s.resignHaltsClock);
        flag("rbd", s.resignBeforeRollOnly == 1);
        flag("pause", s.pauseAllowed == 1);
        flag("botOffered", s.botOffered);
        flag("botAvail", botPlayerOptionAvailable);
        flag("clockAvail", matchClockAvailable);
        flag("timerAvail", randomTimerAvailable);
        flag("moveTimer", s.moveTimerOn);
        flag("promptNoHit", s.promptNoHit);
        flag("rollSound", s.diceRollSound);
        flag("correction", s.diceCorrection);
        // The flags for labels, mouse hints and hints are negated because these members start
        // switched on; what gets reported is a token turning them off.
        flag("noCrawfordLabel", !s.showCrawfordLabel);
        flag("chatCommands", s.chatCommandsOn);
        flag("multiTable", s.multiTableOn == 1);
        flag("noNotes", s.notesText.isEmpty());
        flag("noMouseHints", !s.mouseOverHints);
        flag("noHints", !s.hintsAllowed);
        if (serverChoice != 1)
            parts << QString("server%1").arg(serverChoice);
        if (s.botPly != 2)
            parts << QString("ply%1").arg(s.botPly);
        if (s.botNoise != 0.0)
            parts << QString("noise%1").arg(s.botNoise);
        if (s.doublesLimit != 100.0)
            parts << QString("dr%1").arg(s.doublesLimit);
        if (s.moveTimerBase != 60000)
            parts << QString("mt%1").arg(s.moveTimerBase);
        if (s.moveTimerRandom != 60000)
            parts << QString("tr%1").arg(s.moveTimerRandom);
        if (defaultClockIndex != 0)
            parts << QString("ci%1").arg(defaultClockIndex);
        // The default presets. Column 0 is reported as d and column 1 as r, with the preset index
        // after the letter, so "r1=30" says that the 24 of preset 1 became 30.
        const int presets[4][2] = {{9, 75}, {7, 24}, {15, 180}, {12, 120}};
        for (int i = 0; i < 4; ++i) {
            if (s.clockPresets[i][0] != presets[i][0])
                parts << QString("d%1=%2").arg(i).arg(s.clockPresets[i][0]);
            if (s.clockPresets[i][1] != presets[i][1])
                parts << QString("r%1=%2").arg(i).arg(s.clockPresets[i][1]);
        }
        if (s.clockDelay != 9)
            parts << QString("delay%1").arg(s.clockDelay);
        return parts.join(',');
    }
};

} // namespace

class TestBGTableOptions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row too. serverChoice is program-wide, so without the
    // reset the 2 stored by the SC2 row could still be there when the SC3 row expects no change.
    void init() { serverChoice = 1; }
    void tokens_data();
    void tokens();
    void nullText();
    void lastGameWins();
    void refusedPresetKeepsEarlierIndex();
    void longTokens();
    void numbers_data();
    void numbers();
};

void TestBGTableOptions::tokens_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("summary");
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("commas only") << QByteArray(",,,") << "";
    QTest::newRow("NH,BP,MC,TON") << QByteArray("NH,BP,MC,TON")
                                  << "noHit,botOffered,botAvail,clockAvail,timerAvail,moveTimer";
    QTest::newRow("PAUSE counts as PA") << QByteArray("PAUSE") << "pause";
    // The key is the first two letters and the number starts right after them. "R5000" does not
    // begin with a digit, so the result is 0 and not 5000.
    QTest::newRow("MTR5000 reads R5000") << QByteArray("MTR5000") << "mt0";
    QTest::newRow("MT alone") << QByteArray("MT") << "mt0";
    QTest::newRow("MT5000") << QByteArray("MT5000") << "mt5000";
    QTest::newRow("TR3000") << QByteArray("TR3000") << "tr3000";
    // An SC token without a usable number leaves the choice at 1, whereas MT without a number
    // stores 0.
    QTest::newRow("SCORE opens SC") << QByteArray("SCORE") << "";
    QTest::newRow("SC2") << QByteArray("SC2") << "server2";
    QTest::newRow("SC3 no member") << QByteArray("SC3") << "";
    QTest::newRow("PM3") << QByteArray("PM3") << "ply3";
    QTest::newRow("PM4 no member") << QByteArray("PM4") << "";
    // The number is stored as hundredths: 20 becomes 0.2 here, and 18 becomes 0.18 in the DR18
    // row.
    QTest::newRow("NS20") << QByteArray("NS20") << "noise0.2";
    QTest::newRow("NS15 no member") << QByteArray("NS15") << "";
    QTest::newRow("DR26 no member") << QByteArray("DR26") << "";
    QTest::newRow("DR18") << QByteArray("DR18") << "dr0.18";
    // The digit after mcND picks the preset and the number starts at index 5: preset 0 gets 12.
    // Changing the first value of preset 0 moves clockDelay along with it, which the mcND220 row
    // shows does not happen for preset 2.
    QTest::newRow("mcND012") << QByteArray("mcND012") << "d0=12,delay12";
    // The key is found anywhere in the token, but the number is still read from index 5. With one
    // extra letter in front that is "012", again 12; with two letters, as in the next row, it is
    // "D09", which gives 0.
    QTest::newRow("xmcND012 from sixth") << QByteArray("xmcND012") << "d0=12,delay12";
    QTest::newRow("xxmcND09 reads D09") << QByteArray("xxmcND09") << "d0=0,delay0";
    QTest::newRow("mcNR1 30") << QByteArray("mcNR130") << "r1=30";
    QTest::newRow("mcND2 20, mcNR2 240") << QByteArray("mcND220,mcNR2240") << "d2=20,r2=240";
    QTest::newRow("defCI23 one digit") << QByteArray("defCI23") << "ci2";
    // A character that is not a digit counts as index 0 and replaces the 2 set by the token before
    // it.
    QTest::newRow("defCIx") << QByteArray("defCI2,defCIx") << "";
    QTest::newRow("PromptNoHit") << QByteArray("PromptNoHit") << "promptNoHit";
    QTest::newRow("NOHINTS") << QByteArray("NOHINTS") << "noMouseHints,noHints";
    QTest::newRow("NO_SH_ALL") << QByteArray("NO_SH_ALL") << "noMouseHints,noHints";
    QTest::newRow("DBOFF") << QByteArray("DBOFF") << "noNotes";
    QTest::newRow("the rest") << QByteArray("TOR,RBD,DiceRollOn,Correction,CX,CL,MULTITABLEON,NO_DS")
                              << "tor,rbd,rollSound,correction,noCrawfordLabel,chatCommands,multiTable";
    QTest::newRow("later value wins") << QByteArray("PM1,PM3,MT10,MT20") << "ply3,mt20";
    QTest::newRow("lobby switches ignored") << QByteArray("-noblock,-noignore") << "";
    QTest::newRow("case-sensitive") << QByteArray("nh,bp") << "";
}

void TestBGTableOptions::tokens()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, summary);
    Parsed p(text.constData());
    QCOMPARE(p.summary(), summary);
}

void TestBGTableOptions::nullText()
{
    // The globals are given values other than their defaults first, so the empty summary proves
    // that parsing a null text resets them too.
    botPlayerOptionAvailable = matchClockAvailable = randomTimerAvailable = true;
    defaultClockIndex = 3;
    Parsed p(nullptr);
    QCOMPARE(p.summary(), QString());
    QCOMPARE(p.s.notesText, QString("Please Enter Notes here"));
    QCOMPARE(p.s.clockReserve, 0);
}

void TestBGTableOptions::lastGameWins()
{
    // first stays alive while second is parsed. The availability flags and the clock index are
    // shared by the whole program and follow the latest parse, while the members of each state are
    // its own.
    Parsed first("BP,MC,TON,defCI3");
    QVERIFY(botPlayerOptionAvailable && matchClockAvailable && randomTimerAvailable);
    QCOMPARE(defaultClockIndex, 3);
    Parsed second("NH");
    QVERIFY(!botPlayerOptionAvailable && !matchClockAvailable && !randomTimerAvailable);
    QCOMPARE(defaultClockIndex, 0);
    // The first game keeps its own members.
    QVERIFY(first.s.botOffered && first.s.moveTimerOn);
}

void TestBGTableOptions::refusedPresetKeepsEarlierIndex()
{
    // Four presets exist, 0 to 3, so 4 is the first index past the end and 9 the largest a single
    // digit can name.
    for (const char* digit : {"4", "9"}) {
        // Has to be registered before the parse that logs the warning. Qt Test also fails the
        // function if the expected message does not arrive.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("clock preset index \\d out of range"));
        Parsed p(QByteArray("defCI1,defCI").append(digit).constData());
        QCOMPARE(defaultClockIndex, 1);
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("clock preset index 9 out of range"));
    // The loop above left the global at 1. With no valid token before the refused one the result
    // is 0, so the parse resets the index before reading tokens.
    Parsed alone("defCI9");
    QCOMPARE(defaultClockIndex, 0);
}

void TestBGTableOptions::longTokens()
{
    // A number far too long for an int has to stop at the largest int, and the tokens on both
    // sides of it must still be read.
    const QByteArray token = "MT" + QByteArray(100000, '9');
    Parsed p(("PA," + token + ",NH").constData());
    QCOMPARE(p.s.moveTimerBase, std::numeric_limits<int>::max());
    QVERIFY(p.s.noHitRule);
    QCOMPARE(p.s.pauseAllowed, 1);
}

void TestBGTableOptions::numbers_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("number");
    QTest::newRow("plain") << QByteArray("MT5000") << 2 << 5000;
    // Leading spaces are skipped, a sign is accepted and reading stops at the first character that
    // is not a digit, so "  -42x" gives -42.
    QTest::newRow("spaces and sign") << QByteArray("MT  -42x") << 2 << -42;
    QTest::newRow("plus") << QByteArray("MT+7") << 2 << 7;
    QTest::newRow("no digits") << QByteArray("MTx") << 2 << 0;
    // The token has four characters and reading starts at index 5. The size is passed in so that
    // this gives 0 instead of a read beyond the token.
    QTest::newRow("past the end") << QByteArray("mcND") << 5 << 0;
    QTest::newRow("overflow saturates low") << QByteArray("MT-99999999999") << 2 << std::numeric_limits<int>::min();
}

void TestBGTableOptions::numbers()
{
    QFETCH(QByteArray, token);
    QFETCH(int, from);
    QFETCH(int, number);
    QCOMPARE(BGTableOptions::numberAt(token.constData(), token.size(), from), number);
}

QTEST_APPLESS_MAIN(TestBGTableOptions)
#include "tst_bgtableoptions.moc"
