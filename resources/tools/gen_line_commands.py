#!/usr/bin/env python3
"""Writes the chat command table, text/lineCommands.txt: one "key,argument kind,request" line per
command, CR LF line ends. "/gag" and "/qvrgag" carry no numbers: they fire nothing themselves.

usage: gen_line_commands.py OUT
"""
import sys

# (key, argument kind, request); None leaves the field empty.
COMMANDS = [
    ("/badnick", 2, 40), ("/block", 1, 1), ("/boot", 2, 31), ("/boot5", 2, 32),
    ("/boot60", 2, 33), ("/bootday", 2, 34), ("/bootday3", 2, 35), ("/bootday30", 2, 37),
    ("/bootday7", 2, 36), ("/bootforever", 2, 38), ("/chattermsg", 1, 11), ("/clearchat", 0, 81),
    ("/enter", 0, 90), ("/eventicon", 2, 72), ("/exit", 0, 90), ("/flag", 2, 8),
    ("/friend", 3, 3), ("/gag", None, None), ("/gag5", 2, 15), ("/gag60", 2, 16),
    ("/gagday", 2, 17), ("/gagday3", 2, 18), ("/gagday30", 2, 20), ("/gagday7", 2, 19),
    ("/gagforever", 2, 21), ("/getip", 1, 41), ("/getmaxfriends", 1, 79), ("/getping", 1, 42),
    ("/getplayerlevel", 1, 77), ("/greet", 1, 12), ("/ignore", 1, 2), ("/nofriend", 1, 0),
    ("/playermsg", 1, 10), ("/promote", 2, 50),
    ("/qvrgag", None, None), ("/qvrgag5", 2, 23), ("/qvrgag60", 2, 24), ("/qvrgagday", 2, 25),
    ("/qvrgagday3", 2, 26), ("/qvrgagday30", 2, 28), ("/qvrgagday7", 2, 27), ("/qvrgagforever", 2, 29),
    ("/qvrungag", 2, 30), ("/ratings", 1, 7), ("/reinitialize", 0, 82), ("/restoreallicons", 1, 73),
    ("/restorebefore", 1, 74), ("/restoreflags", 0, 83), ("/restoresince", 1, 75), ("/results", 0, 84),
    ("/roommsg", 1, 9), ("/seteventflag", 2, 71), ("/seticon", 2, 70), ("/setmaxfriends", 2, 78),
    ("/setmoderate", 0, 85), ("/setmyicon", 1, 80), ("/setplayerlevel", 2, 76), ("/setwinner", 2, 43),
    ("/silence", 0, 86), ("/tarquel", 1, 14), ("/timestamp", 0, 87), ("/unblock", 1, 4),
    ("/unboot", 2, 39), ("/ungag", 2, 22), ("/ungreet", 0, 88), ("/unignore", 1, 5),
    ("/unsilence", 0, 89), ("/whereis", 1, 6),
]


def field(value):
    return "" if value is None else str(value)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: gen_line_commands.py OUT\n")
        return 2
    assert len(COMMANDS) == 68 and len({c[0] for c in COMMANDS}) == 68
    text = "".join("%s,%s,%s\r\n" % (key, field(kind), field(request)) for key, kind, request in COMMANDS)
    with open(argv[1], "w", encoding="ascii", newline="") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
