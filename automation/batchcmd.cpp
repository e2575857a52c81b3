/*
 * Splits a batch line into a keyword and its arguments with commandItemAt. Also returns the raw
 * text after the keyword, so a conditional line can be parsed again.
 */
#include "automation/batchcmd.h"

#include "common/texthelpers.h"

BatchCmd BatchCmd::parse(const QString &line)
{
    BatchCmd cmd;
    cmd.lineText = line;
    ItemAt s = commandItemAt(line, 0);
    cmd.keyword = s.item;
    while (s.found) {
        s = commandItemAt(line, s.next);
        if (s.item.isEmpty())
            break;
        cmd.args << s.item;
    }
    return cmd;
}

QString BatchCmd::textAfterKeyword(const QString &line)
{
    qsizetype i = commandItemAt(line, 0).next;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return line.mid(i);
}
