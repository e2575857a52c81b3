#include "automation/batchcmd.h"

#include "common/texthelpers.h"

BatchCmd BatchCmd::parse(const QString &line)
{
    BatchCmd cmd;
    cmd.lineText = line;
    ItemAt s = itemAt(line, 0);
    cmd.keyword = s.item;
    while (s.found) {
        s = itemAt(line, s.next);
        if (s.item.isEmpty())
            break;
        cmd.args << s.item;
    }
    return cmd;
}
