/*
 * Turns JSON scenario text into rules, and each command described in a rule into a filled QVL_Cmd.
 * Parse resolves command names through the catalogue and builds each command once with a default
 * context, so an unusable argument fails the load and not a later send. QVL_BuildScenarioCommand
 * takes explicit sections when given; otherwise the catalogue's signature decides between two
 * dedicated builders and a letter by letter walk of the arguments. The "$" placeholders are
 * resolved at build time, so one description yields different commands for different senders.
 */
#include "QVL_TestScenario.h"

#include "QVL_Cmd.h"
#include "QVL_CommandCatalogue.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

#include <vector>

namespace
{
// The result is false in either case, so a caller can report and leave with one "return
// fail(...)"; a null error just drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Accepts a JSON number, a "$" placeholder, or decimal or "0x" text. Text that does not parse
// still overwrites *out with 0, so the value counts only when the result is true.
bool toNumber(const QJsonValue& v, const QVL_ScenarioContext& c, uint64_t* out)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Converting -1.0 straight to an unsigned type is undefined, hence the step through
        // int64_t: -1 becomes 0xFFFFFFFFFFFFFFFF, which a caller narrows to 0xFFFFFFFF for a long
        // or 0xFFFF for a short.
        if (d < 0)
            *out = uint64_t(int64_t(d));
        else
            *out = uint64_t(d);
        return true;
    }
    if (!v.isString())
        return false;
    const QString s = v.toString();
    // The state passes through uint32_t so that a negative one is not sign-extended: -1 gives
    // 0xFFFFFFFF with the upper half zero.
    if (s == QLatin1String("$from"))
        *out = c.from;
    else if (s == QLatin1String("$userId"))
        *out = c.userId;
    else if (s == QLatin1String("$state"))
        *out = uint64_t(uint32_t(c.state));
    else {
        bool ok = false;
        *out = s.startsWith(QLatin1String("0x")) ? s.mid(2).toULongLong(&ok, 16) : s.toULongLong(&ok, 10);
        return ok;
    }
    return true;
}

// A value that is not a string becomes an empty text, because toString() falls back to that.
// "$nick" is replaced only when it is the whole text, not inside a longer one.
QByteArray toText(const QJsonValue& v, const QVL_ScenarioContext& c)
{
    const QString s = v.toString();
    return (s == QLatin1String("$nick") ? c.nick : s).toLatin1();
}

// A signature as its letters in order; an array is the letter prefixed by 'A'. Digits repeat the next letter.
bool expand(const QString& signature, QStringList* letters)
{
    // Holds the count read so far, where 0 means no digit came and the letter counts once. "3S2L"
    // gives S, S, S, L, L; "3SAS2AL5W" gives S, S, S, AS, AL, AL and five W.
    int repeat = 0;
    for (int i = 0; i < signature.size(); ++i) {
        const QChar ch = signature[i];
        if (ch.isDigit()) {
            repeat = repeat * 10 + ch.digitValue();
            continue;
        }
        QString letter(ch);
        if (ch == QLatin1Char('A')) {
            // Steps on to the element letter; a signature that ends in 'A' has none and is
            // refused.
            if (++i >= signature.size())
                return false;
            letter += signature[i];
        }
        for (int k = 0; k < (repeat ? repeat : 1); ++k)
            *letters << letter;
        repeat = 0;
    }
    return true;
}

// Collects a command's values by kind. The order within a kind is kept, the order between kinds is
// not: 2SX2L ends up as two buffers, one 64-bit value and two longs.
struct Sections {
    std::vector<QByteArray> buffers; // strings with their NUL, raw runs as they are
    QVector<uint32_t> longs;
    QVector<uint16_t> shorts;
    QVector<uint64_t> long64s;

    void store(QVL_Cmd* cmd) const
    {
        // These pointers lead into the byte arrays of buffers, so buffers must stay alive and
        // unchanged until SetBuffers returns.
        std::vector<const char*> data;
        std::vector<uint32_t> sizes;
        for (const QByteArray& b : buffers) {
            data.push_back(b.constData());
            // The size comes from the array and not from a search for a NUL, so a raw run may
            // contain zero bytes.
            sizes.push_back(uint32_t(b.size()));
        }
        cmd->SetBuffers(uint16_t(buffers.size()), data.data(), sizes.data());
        cmd->SetLongs(uint16_t(longs.size()), longs.constData());
        cmd->SetShorts(uint16_t(shorts.size()), shorts.constData());
        cmd->SetLong64s(uint16_t(long64s.size()), long64s.constData());
    }
};

// A key that is absent or not an array reads as an empty array and leaves its section empty; only
// a value that toNumber refuses makes this fail, with *s then partly filled.
bool fromSections(const QJsonObject& o, const QVL_ScenarioContext& c, Sections* s)
{
    for (const QJsonValue& v : o.value(QLatin1String("strings")).toArray())
        s->buffers.push_back(toText(v, c) + '\0');
    uint64_t n = 0;
    for (const QJsonValue& v : o.value(QLatin1String("longs")).toArray()) {
        if (!toNumber(v, c, &n))
            return false;
        s->longs << uint32_t(n);
    }
    for (const QJsonValue& v : o.value(QLatin1String("shorts")).toArray()) {
        if (!toNumber(v, c, &n))
            return false;
        s->shorts << uint16_t(n);
    }
    for (const QJsonValue& v : o.value(QLatin1String("long64s")).toArray()) {
        if (!toNumber(v, c, &n))
            return false;
        s->long64s << n;
    }
    return true;
}

// Room information: three texts, the game files with their two values each, five words.
bool buildRoomInfo(uint16_t id, const QJsonArray& a, const QVL_ScenarioContext& c, QVL_Cmd* cmd)
{
    // The eleven items are texts at 0 to 2, the names at 3, the two value arrays at 4 and 5, and
    // the words at 6 to 10.
    if (a.size() != 11 || !a[3].isArray() || !a[4].isArray() || !a[5].isArray())
        return false;
    std::vector<QByteArray> names;
    std::vector<const char*> namePtrs;
    for (const QJsonValue& v : a[3].toArray())
        names.push_back(toText(v, c));
    // namePtrs borrows from names, which therefore has to outlive the SetCommand call at the end.
    for (const QByteArray& n : names)
        namePtrs.push_back(n.constData());
    QVector<uint32_t> values[2];
    uint64_t n = 0;
    for (int k = 0; k < 2; ++k)
        for (const QJsonValue& v : a[4 + k].toArray()) {
            if (!toNumber(v, c, &n))
                return false;
            values[k] << uint32_t(n);
        }
    uint16_t w[5];
    for (int k = 0; k < 5; ++k) {
        if (!toNumber(a[6 + k], c, &n))
            return false;
        w[k] = uint16_t(n);
    }
    const QByteArray s1 = toText(a[0], c), s2 = toText(a[1], c), s3 = toText(a[2], c);
    return cmd->SetCommand_3SAS2AL5W(id, s1.constData(), s2.constData(), s3.constData(), uint16_t(names.size()),
                                     namePtrs.data(), uint16_t(values[0].size()), values[0].constData(),
                                     uint16_t(values[1].size()), values[1].constData(), w[0], w[1], w[2], w[3], w[4]);
}

// A user record: nick, the tables record as hex, three longs, four words (the raw run is item 0).
bool buildUserRecord(uint16_t id, const QJsonArray& a, const QVL_ScenarioContext& c, QVL_Cmd* cmd)
{
    // The nine items are the nick at 0, the hex text at 1, longs at 2 to 4 and words at 5 to 8.
    if (a.size() != 9)
        return false;
    uint64_t n = 0;
    uint32_t l[3];
    uint16_t w[4];
    for (int k = 0; k < 3; ++k) {
        if (!toNumber(a[2 + k], c, &n))
            return false;
        l[k] = uint32_t(n);
    }
    for (int k = 0; k < 4; ++k) {
        if (!toNumber(a[5 + k], c, &n))
            return false;
        w[k] = uint16_t(n);
    }
    const QByteArray nick = toText(a[0], c);
    // fromHex skips characters that are not hex digits, so the text may separate its bytes with
    // spaces.
    const QByteArray record = QByteArray::fromHex(a[1].toString().toLatin1());
    return cmd->SetCommand_BS3L4W(id, nick.constData(), record.constData(), uint32_t(record.size()), l[0], l[1], l[2],
                                  w[0], w[1], w[2], w[3]);
}
} // namespace

uint16_t QVL_CommandIdByName(const QString& name)
{
    if (name.startsWith(QLatin1String("0x"))) {
        bool ok = false;
        const uint id = name.mid(2).toUInt(&ok, 16);
        // A numeric id is accepted only if the catalogue lists it, so both spellings are limited
        // to the same set of commands.
        return ok && QVL_CommandCatalogue::find(uint16_t(id)) ? uint16_t(id) : 0;
    }
    const QByteArray latin = name.toLatin1();
    for (std::size_t i = 0; i < QVL_CommandCatalogue::count(); ++i)
        if (latin == QVL_CommandCatalogue::at(i).name)
            return QVL_CommandCatalogue::at(i).id;
    return 0;
}

bool QVL_BuildScenarioCommand(const QVL_ScenarioCommand& spec, const QVL_ScenarioContext& context, QVL_Cmd* cmd,
                              QString* error)
{
    // store() fills sections but sets no id, so the id has to be in place before it; the two
    // dedicated builders pass the id themselves.
    cmd->SetSimpleCommand(spec.id);
    // Explicit sections win: neither args nor the catalogue's signature is looked at, which lets a
    // scenario send a shape the signature does not describe.
    if (spec.sections.isObject()) {
        Sections s;
        if (!fromSections(spec.sections.toObject(), context, &s))
            return fail(error, spec.name + QLatin1String(": a section value is not a number"));
        s.store(cmd);
        return true;
    }
    const QString signature = QString::fromLatin1(QVL_CommandCatalogue::signature(spec.id));
    if (signature == QLatin1String("3SAS2AL5W")) {
        return buildRoomInfo(spec.id, spec.args, context, cmd) ||
               fail(error, spec.name + QLatin1String(": needs 3 texts, 3 arrays and 5 numbers"));
    }
    if (signature == QLatin1String("BS3L4W")) {
        return buildUserRecord(spec.id, spec.args, context, cmd) ||
               fail(error, spec.name + QLatin1String(": needs nick, hex record, 3 longs and 4 words"));
    }
    QStringList letters;
    // A flat argument list cannot say where a counted array ends, so signatures with 'A' other
    // than the one handled above are refused here, as is RFP; they can be given through sections.
    if (!expand(signature, &letters) || signature.contains(QLatin1Char('A')) || signature == QLatin1String("RFP"))
        return fail(error,
                    spec.name + QLatin1String(": signature ") + signature + QLatin1String(" needs \"sections\""));
    // One argument per expanded letter: 3S3L3W takes nine. This also keeps spec.args[i] in the
    // loop below within range.
    if (letters.size() != spec.args.size())
        return fail(error, QStringLiteral("%1: signature %2 takes %3 arguments, got %4")
                               .arg(spec.name, signature)
                               .arg(letters.size())
                               .arg(spec.args.size()));
    Sections s;
    for (int i = 0; i < letters.size(); ++i) {
        const QJsonValue& v = spec.args[i];
        uint64_t n = 0;
        // The first character is enough, as the two-character array letters were turned away
        // above.
        const QChar letter = letters[i][0];
        if (letter == QLatin1Char('S')) {
            s.buffers.push_back(toText(v, context) + '\0');
            continue;
        }
        if (letter == QLatin1Char('B')) {
            s.buffers.push_back(QByteArray::fromHex(v.toString().toLatin1()));
            continue;
        }
        if (!toNumber(v, context, &n))
            return fail(error, QStringLiteral("%1: argument %2 is not a number").arg(spec.name).arg(i + 1));
        // Values too wide for their field lose their high bits: 0x10001 given for a W is stored as
        // 1.
        if (letter == QLatin1Char('L'))
            s.longs << uint32_t(n);
        else if (letter == QLatin1Char('W'))
            s.shorts << uint16_t(n);
        else if (letter == QLatin1Char('X'))
            s.long64s << n;
        else
            return fail(error, spec.name + QLatin1String(": unknown signature letter ") + letter);
    }
    s.store(cmd);
    return true;
}

// Everything is gathered in a local scenario and copied to *out at the very end, so a failed parse
// leaves the caller's object as it was.
bool QVL_TestScenario::Parse(const QByteArray& json, QVL_TestScenario* out, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return fail(error, QLatin1String("not a JSON object: ") + parseError.errorString());
    const QJsonObject root = doc.object();
    QVL_TestScenario scenario;
    if (root.contains(QLatin1String("id"))) {
        uint64_t id = 0;
        if (!toNumber(root.value(QLatin1String("id")), QVL_ScenarioContext(), &id))
            return fail(error, QLatin1String("\"id\" is not a number"));
        // Forces the top bit whatever the file says: an id of 1 becomes 0x80000001. Without an
        // "id" key the default from the struct stays.
        scenario.serverId = uint32_t(id) | 0x80000000u;
    }
    scenario.silenceLimit = root.value(QLatin1String("silenceLimit")).toInt(0);
    if (scenario.silenceLimit < 0)
        return fail(error, QLatin1String("\"silenceLimit\" must not be negative"));
    // A file without "rules" is valid and yields a scenario that answers nothing by rule.
    for (const QJsonValue& rv : root.value(QLatin1String("rules")).toArray()) {
        const QJsonObject r = rv.toObject();
        QVL_ScenarioRule rule;
        const QString on = r.value(QLatin1String("on")).toString();
        rule.on = QVL_CommandIdByName(on);
        if (!rule.on)
            return fail(error, QLatin1String("unknown command in \"on\": ") + on);
        rule.count = r.value(QLatin1String("count")).toInt(0);
        rule.echo = r.value(QLatin1String("echo")).toString();
        if (!rule.echo.isEmpty() && rule.echo != QLatin1String("sender") && rule.echo != QLatin1String("room"))
            return fail(error, QLatin1String("\"echo\" must be \"sender\" or \"room\""));
        // Read as an int first, so that 256 is refused here and not wrapped to 0 by the cast to
        // uint8_t.
        const int broadcast = r.value(QLatin1String("broadcast")).toInt(0);
        if (broadcast < 0 || broadcast > 255)
            return fail(error, QLatin1String("\"broadcast\" must be a byte"));
        rule.broadcast = uint8_t(broadcast);
        for (const QJsonValue& sv : r.value(QLatin1String("send")).toArray()) {
            const QJsonObject s = sv.toObject();
            QVL_ScenarioCommand cmd;
            cmd.name = s.value(QLatin1String("cmd")).toString();
            cmd.id = QVL_CommandIdByName(cmd.name);
            if (!cmd.id)
                return fail(error, QLatin1String("unknown command in \"send\": ") + cmd.name);
            cmd.args = s.value(QLatin1String("args")).toArray();
            cmd.sections = s.value(QLatin1String("sections"));
            // Built once here so that a scenario with unusable arguments is refused at load time.
            QVL_Cmd probe;
            QString why;
            // With the default context "$nick" is an empty text and the numeric placeholders are
            // 0, so they pass this trial; what can fail is a literal value, the argument count or
            // the signature.
            if (!QVL_BuildScenarioCommand(cmd, QVL_ScenarioContext(), &probe, &why))
                return fail(error, why);
            rule.send << cmd;
        }
        const QJsonObject f = r.value(QLatin1String("fault")).toObject();
        rule.fault.kind = f.value(QLatin1String("kind")).toString();
        rule.fault.title = f.value(QLatin1String("title")).toString();
        rule.fault.text = f.value(QLatin1String("text")).toString();
        // The empty entry stands for a rule without "fault", whose kind reads as an empty string.
        // The other names have to match the branches of QVL_TestServer::InjectFault, which ignores
        // a kind it does not know.
        static const QStringList kinds = {QString(), "corrupt-crc", "bad-magic", "silent", "drop", "disconnect"};
        if (!kinds.contains(rule.fault.kind))
            return fail(error, QLatin1String("unknown fault: ") + rule.fault.kind);
        scenario.rules << rule;
    }
    *out = scenario;
    return true;
}

bool QVL_TestScenario::Load(const QString& path, QVL_TestScenario* out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QLatin1String("cannot read ") + path);
    return Parse(file.readAll(), out, error);
}
