#include "automation/batchcmd.h"

#include "common/texthelpers.h"

BatchCmd BatchCmd::parse(const QString &line)
{
    BatchCmd cmd;
    cmd.lineText = line;
    SplitItem s = splitFirstItem(line);
    cmd.keyword = s.item;
    while (true) {
        s = splitFirstItem(s.remainder);
        if (s.item.isEmpty()) break;
        cmd.args << s.item;
    }
    return cmd;
}
