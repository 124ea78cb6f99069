#!/usr/bin/python3
"""Writes the emoticon macro table: one line "number,macro" for every icon 10001 to 11969.

The table is the one source of the emoticon macros: the chat matcher loads it at run time and the
emoticon picker's catalogue is built from the same rows. Fixed pairs (names the lobby pages and the
chat rules rely on) are kept as they are; every other icon gets a name from its tab's theme.

Usage: gen_icon_info.py OUTPUT [--tabs TABS_OUTPUT] [--catalogue CATALOGUE_OUTPUT]
  OUTPUT            the macro table, CR LF line ends, numbers in order
  TABS_OUTPUT       optional: "tab|name|n1 n2 ..." per tab, in display order
  CATALOGUE_OUTPUT  optional: C++ source with the picker's catalogue as constant data (tab names,
                    numbers and macros in display order), for lobby/iconCatalogue.h

Only the standard library is used.
"""

import sys

FIRST, LAST = 10001, 11969

# Tabs in picker order: name and icon number runs in display order.
TABS = [
    ("Animals1", "10307-10384, 10387-10388"),
    ("Animals2", "10389-10420, 10427-10435, 11426-11433, 11492-11509, 11598, 11629, 11660, 11666-11667, "
                 "11759-11763, 11813-11817"),
    ("Beach", "10171, 10385-10386, 10943-11006, 11434-11436, 11599, 11764-11769, 11786, 11818, 11883-11884"),
    ("Celebrations", "10286, 10291-10292, 11140-11159, 11161-11164, 11179-11198, 11202, 11205, 11208-11214, "
                     "11514-11517, 11538, 11604-11606, 11618, 11630-11640, 11642-11643, 11659, 11680-11681, "
                     "11700-11708, 11794, 11804-11805, 11819-11824, 11885"),
    ("Christmas1", "11245-11250, 11259-11312, 11319-11331, 11341-11347"),
    ("Christmas2", "11348-11356, 11548-11550, 11565-11592, 11745-11755, 11874-11882, 11934-11941"),
    ("Food/Drink", "10548-10632, 10635-10637, 10774, 11437-11440, 11490-11491, 11510-11513, 11600-11602, 11668, "
                   "11736, 11770-11771, 11787-11789, 11825-11827, 11965-11968"),
    ("Games/Cars", "11078-11085, 11087-11139, 11160, 11442-11443, 11669-11679, 11790, 11828, 11958-11963"),
    ("Hidden", "11441, 11641, 11942-11953"),
    ("Holidays", "10128, 10134-10135, 10138, 10633-10634, 11086, 11165-11178, 11199-11201, 11203-11204, "
                 "11206-11207, 11215-11244, 11336, 11338-11340, 11357-11361, 11444-11450, 11475, 11484, "
                 "11593-11597, 11603, 11607-11610, 11627, 11682-11686, 11756-11758, 11772-11777, 11791-11793, "
                 "11829-11837, 11925-11927, 11954-11957"),
    ("Home1", "10436-10506, 10509-10517"),
    ("Home2", "10518-10534, 10536-10547, 11451-11460, 11518-11523, 11611-11612, 11644-11650, 11661, 11687-11692, "
              "11778-11779, 11795-11796, 11838-11839"),
    ("Letters1", "10638-10698, 11467, 10699-10714, 11362-11364"),
    ("Letters2", "11365-11425"),
    ("Misc1", "10129-10133, 10136-10137, 10139-10170, 10172-10221, 11461-11464, 11524-11529, 11613"),
    ("Misc2", "10222-10285, 10287-10290, 10293-10304, 11614, 11651-11655, 11662, 11693-11697, 11737, "
              "11797-11799, 11840-11843"),
    ("Misc3", "10305-10306, 10507-10508, 11337, 11465-11466, 11468-11469, 11471-11474, 11530-11537, 11539, "
              "11615-11617, 11619-11620, 11628, 11656-11657, 11663, 11698-11699, 11709, 11738-11743, "
              "11780-11782, 11800-11803, 11806, 11850-11861, 11893-11894, 11929-11931, 11844-11849, "
              "11886-11892, 11928, 11969"),
    ("Nature1", "10421-10426, 10715-10773, 10775-10789"),
    ("Nature2", "10790-10821, 11476-11478, 11485-11488, 11540-11542, 11621-11624, 11664-11665, 11710-11712, "
                "11783-11784, 11807, 11862-11863, 11895"),
    ("Nautical1", "10535, 10822-10900"),
    ("Nautical2", "10901-10942, 11470, 11543-11544, 11713-11716, 11785, 11808-11811, 11864-11866, 11964"),
    ("Smileys1", "10001-10080"),
    ("Smileys2", "10081-10127, 11479-11482, 11545-11547, 11625, 11717-11726, 11744, 11867-11873"),
    ("Sports/Winter1", "11007-11077, 11251-11258, 11313"),
    ("Sports/Winter2", "11314-11318, 11332-11335, 11483, 11489, 11551-11564, 11626, 11658, 11727-11735, 11812, "
                       "11896-11924, 11932-11933"),
]

# Pairs the pages and chat rules name; never renamed.
FIXED = {
    10001: ":)", 10002: ":cl", 10003: ":d", 10005: ":))", 10058: ":\\'ouch", 10065: ":\\'*", 10066: ":\\'(",
    10080: "(dj)", 10081: "n:)", 10128: "(4h)", 10129: "(l)", 10171: "(feet)", 10222: "(baby)", 10286: "(rib)",
    10305: "(shot)", 10307: "(cowhd)", 10388: "(pelican2)", 10389: "(pelican)", 10421: "(bfly)", 10436: "(iglo)",
    10517: "(drum)", 10518: "(drum2)", 10535: "(bblz)", 10548: "(apl)", 10638: "(clra)", 10697: "(alphh)",
    10698: "(alphi)", 10699: "(alphk)", 10700: "(alphl)", 10789: "(worldt)", 10790: "(ast)", 10900: "(fish13)",
    10901: "(ff2)", 11007: "(base)", 11078: "(club)", 11245: "<:)", 11313: "(mitl)", 11314: "(mitr)",
    11347: "(poin7)", 11348: "(carolr)", 11364: "(bigc)", 11365: "(bigd)", 11425: "(rquote)", 11441: ":-)",
    11467: "(alphj)", 11545: ":''(", 11613: "(barrr)", 11641: ":-b)", 11817: "(lizard)", 11839: "(marac)",
    11843: "(heven)", 11844: "(hodd)", 11845: "(hloser)", 11849: "(wb)", 11873: ":thmbp)", 11884: "(shell88)",
    11885: "(grad3)", 11895: "(hsplnt)", 11928: "(chef)", 11929: "(gbundle)", 11930: "(uggs)", 11931: "(skite)",
    11933: "(emuffs)", 11941: "(xcand4)", 11942: ":-d", 11953: "<:-d", 11957: "(2018d)", 11963: "(taxi)",
    11964: "(raft)", 11968: "(fpan2)", 11969: "(afk)",
}


def alphabet(prefix):
    return ["(%s%s)" % (prefix, chr(c)) for c in range(ord("a"), ord("z") + 1)]


# Typed smileys and letter runs, number by number.
PLACED = {}


def place(first, macros):
    for i, m in enumerate(macros):
        PLACED[first + i] = m


# Smileys1: 63 typed smileys (10001-10060, 10064-10066), the rest are codes.
_smileys1 = [
    ":)", ":cl", ":d", ":(", ":))", ";)", ":p", ":o", ":|", ":)))", ":((", ":*", ":x", ":s", ":@", "8)", ":$",
    ":dd", ":oo", ":xx", ":**", ":ss", ":||", ":@@", ":(((", ";))", ":md)", ":angel)", ":evil)", ":nerd)",
    ":cool)", ":yawn)", ":blush)", ":wink)", ":hug)", ":kiss)", ":lol)", ":rofl)", ":cry)", ":mad)", ":grr)",
    ":hmm)", ":yay)", ":boo)", ":gasp)", ":ill)", ":ninja)", ":zip)", ":think)", ":wave)", ":bye)", ":hi)",
    ":yes)", ":no)", ":fine)", ":huh)", ":ugh)", ":\\'ouch", ":wow)", ":eek)",
]
place(10001, _smileys1)
PLACED[10064] = ":fear)"
# Smileys2: 72 typed smileys; 11625 is its one code.
_smileys2 = [
    "n:)", "pir:)", ":pp", "c:)", "k:)", "w:)", "z:)", "g:)", "m:)", "q:)", "v:)", "hal:)", "bun:)", "cow:)",
    "cat:)", "dog:)", "elf:)", "nin:)", "cap:)", "top:)", "ang:)", "bee:)", "fox:)", "owl:)", "pig:)", "bat:)",
    "ape:)", "rat:)", "hat:)", "wiz:)", "kin:)", "que:)", "jok:)", "vam:)", "zom:)", "mum:)", "ali:)",
    ":thmbd)", ":fist)", ":peace)", ":rock)", ":shrug)", ":facep)", ":bow)", ":salute)", ":nod)", ":shake)",
]
place(10081, _smileys2)
place(11479, [":tongue)", ":drool)", ":sweat)", ":sick)"])
place(11545, [":''(", ":happy)", ":sad)"])
place(11717, [":sleep)", ":snore)", ":dizzy)", ":angry)", ":smirk)", ":grin)", ":sly)", ":love)", ":heart)",
              ":shy)"])
PLACED[11744] = ":whist)"
place(11867, [":laugh)", ":giggle)", ":smug)", ":calm)", ":tired)", ":party)", ":thmbp)"])
# Christmas and hidden smileys.
place(11245, ["<:)", "<:d", "<:|", "<:(", "<;)", "<:."])
place(11548, [":hohol", ":hohor", ":hoho"])
PLACED[11641] = ":-b)"
place(11942, [":-d", ":-(", ";-)", ":-p", ":-o", ":-|", ":-*", ":-s", ":-x", "8-)", ":-@", "<:-d"])
# Letters: coloured letters, letters in two more colours, capitals, digits and signs.
place(10638, alphabet("clr") + alphabet("blu"))
place(10690, alphabet("alph")[:9])
PLACED[11467] = "(alphj)"
place(10699, alphabet("alph")[10:])
place(11362, alphabet("big"))
place(11388, ["(dig%d)" % d for d in range(10)] + [
    "(excl)", "(quest)", "(amp)", "(at)", "(hash)", "(dollar)", "(pct)", "(star)", "(plus)", "(minus)", "(equal)",
    "(colon)", "(semi)", "(period)", "(comma)", "(slash)", "(lparen)", "(rparen)", "(lbrack)", "(rbrack)",
    "(lbrace)", "(rbrace)", "(tilde)", "(caret)", "(under)", "(pipe)", "(lquote)", "(rquote)"])
PLACED[11044] = "(ballglove)"

# Name themes for the remaining codes of each tab.
THEMES = {
    "Animals1": "cow horse pig sheep goat duck hen dog cat mouse rabbit fox bear wolf deer lion tiger zebra "
                "giraffe hippo rhino camel monkey panda koala kanga owl eagle parrot swan",
    "Animals2": "frog toad snake turtle gecko bee ant spider beetle moth snail worm bat hamster ferret otter "
                "badger moose bison yak llama",
    "Beach": "sand sun umbrel towel bucket spade castle wave surf bikini sunhat shades crab gull palm "
             "cooler flipflp kite ball",
    "Celebrations": "cake candle balloon gift party confet banner streamr cheers toast ring bouquet grad "
                    "trophy medal firewrk sparklr crown tiara",
    "Christmas1": "tree star bell wreath holly candy stock elf reindr sleigh snowman angel gingerb ornamnt",
    "Christmas2": "carol santa present mistle chimney cookie cocoa nutcrak lights xcand",
    "Food/Drink": "apple banana cherry grape lemon orange pear peach melon straw bread cheese pizza burger "
                  "taco sushi pasta soup salad cookie donut icecrm coffee tea juice milk wine beer soda fpan",
    "Games/Cars": "dice card chess domino puzzle joystk bgammon bingo poker car truck bus van jeep racer "
                  "bike moto tire wheel",
    "Holidays": "easter egg bunny pumpkin ghost witch turkey pilgrim flag shamrck heart cupid dreidel menorah "
                "lantern newyr valent july4",
    "Home1": "house door window chair table sofa bed lamp clock mirror rug vase fan tv radio phone",
    "Home2": "drum guitar piano violin trumpet flute harp sax broom mop iron kettle toastr fridge",
    "Misc1": "arrow check cross plus minus note music bulb key lock star moon sun cloud rain snow fire "
             "bolt smile frown",
    "Misc2": "baby bottle cradle rattle mom dad kid teen gran grandpa family couple hands eyes",
    "Misc3": "camera book pen pencil paper mail bag box tool hammer wrench saw clip pin",
    "Nature1": "flower rose tulip daisy lily leaf tree oak pine cactus fern grass bush mushrm vine",
    "Nature2": "rock hill mount volcano river lake forest desert island cave rainbow comet planet",
    "Nautical1": "fish shark whale dolphn octopus squid seal starfsh shell coral anchor",
    "Nautical2": "boat ship sail yacht canoe kayak oar buoy lhouse compass wheel",
    "Smileys1": "party robot alien clown ghost skull pirate king queen jester monk nun",
    "Smileys2": "halo",
    "Sports/Winter1": "ball bat glove golf tennis soccer hockey skate ski sled goal net helmet",
    "Sports/Winter2": "mitten scarf boot parka snowbal icicle flake igloo ear cap",
}

PAREN_MAX = 11  # "(ballglove)" is the one macro of that length


def runs(text):
    out = []
    for part in text.split(","):
        part = part.strip()
        if "-" in part:
            a, b = part.split("-")
            out.extend(range(int(a), int(b) + 1))
        else:
            out.append(int(part))
    return out


def build():
    table = {}
    for n, m in PLACED.items():
        table[n] = m
    for n, m in FIXED.items():
        if n in table and table[n] != m:
            raise SystemExit("fixed pair %d %s overwritten by %s" % (n, m, table[n]))
        table[n] = m
    used = set(table.values())
    if len(used) != len(table):
        raise SystemExit("placed macros are not distinct")
    for name, run_text in TABS:
        stems = THEMES.get(name, "").split()
        k = 0
        for n in runs(run_text):
            if n in table:
                continue
            while True:
                stem = stems[k % len(stems)]
                rnd = k // len(stems)
                k += 1
                code = "(%s%s)" % (stem, str(rnd + 1) if rnd else "")
                if code not in used and len(code) < PAREN_MAX:
                    break
            table[n] = code
            used.add(code)
    return table


def check(table):
    numbers = [n for _, run_text in TABS for n in runs(run_text)]
    assert sorted(numbers) == list(range(FIRST, LAST + 1)), "tabs do not cover every icon exactly once"
    assert sorted(table) == list(range(FIRST, LAST + 1))
    macros = list(table.values())
    assert len(set(macros)) == len(macros), "macros are not distinct"
    for m in macros:
        assert 2 <= len(m) <= 11, m
        assert all(0x21 <= ord(c) < 0x7F for c in m) and m == m.lower(), m
        assert "," not in m, m
    paren = [m for m in macros if m.startswith("(") and m.endswith(")") and m.count("(") == 1 and m.count(")") == 1]
    assert len(paren) == 1811, len(paren)
    assert [m for m in macros if len(m) == 11] == ["(ballglove)"]
    smiley_counts = {}
    for name, run_text in TABS:
        smiley_counts[name] = sum(1 for n in runs(run_text) if table[n] not in paren)
    expected = {"Smileys1": 63, "Smileys2": 72, "Hidden": 14, "Christmas1": 6, "Christmas2": 3}
    assert {k: v for k, v in smiley_counts.items() if v} == expected, smiley_counts
    prefixes = [m for m in macros if any(o != m and o.startswith(m) for o in macros)]
    assert len(prefixes) == 14, prefixes
    for n, m in FIXED.items():
        assert table[n] == m


def c_string(text):
    # Backslashes and quotes escaped; "?" too, so that no pair of them reads as a trigraph.
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"').replace("?", "\\?")


def write_catalogue(path, table):
    out = ["// Generated by resources/tools/gen_icon_info.py from the rows that write iconInfo.txt; do not edit.",
           '#include "iconCatalogue.h"', ""]
    for i, (name, run_text) in enumerate(TABS):
        numbers = runs(run_text)
        out.append("static const int kNumbers%d[] = {" % i)
        for k in range(0, len(numbers), 12):
            out.append("    " + ", ".join(str(n) for n in numbers[k:k + 12]) + ",")
        out.append("};")
        out.append("static const char* const kMacros%d[] = {" % i)
        for k in range(0, len(numbers), 8):
            out.append("    " + ", ".join(c_string(table[n]) for n in numbers[k:k + 8]) + ",")
        out.append("};")
    out.append("")
    out.append("const IconCatalogueTab kIconCatalogue[kIconCatalogueTabCount] = {")
    for i, (name, run_text) in enumerate(TABS):
        out.append("    {%s, %d, kNumbers%d, kMacros%d}," % (c_string(name), len(runs(run_text)), i, i))
    out.append("};")
    out.append("static_assert(sizeof(kIconCatalogue) / sizeof(kIconCatalogue[0]) == %d, \"tab count\");" % len(TABS))
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    table = build()
    check(table)
    with open(argv[1], "w", encoding="ascii", newline="\r\n") as f:
        for n in range(FIRST, LAST + 1):
            f.write("%d,%s\n" % (n, table[n]))
    options = dict(zip(argv[2::2], argv[3::2]))
    if "--tabs" in options:
        with open(options["--tabs"], "w", encoding="ascii", newline="\n") as f:
            for i, (name, run_text) in enumerate(TABS):
                f.write("%d|%s|%s\n" % (i, name, " ".join(str(n) for n in runs(run_text))))
    if "--catalogue" in options:
        write_catalogue(options["--catalogue"], table)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
