#!/usr/bin/env python3
"""Finishes a manual page written by help2man for a Chinese reader.

Chinese section headings and Chinese for the lines Qt words itself; text set
flush left (justified Chinese shows wide gaps) and never hyphenated. groff
breaks lines only at spaces, which Chinese text has few of: a break point
(\\:) goes between Chinese characters, never before closing punctuation,
never inside a run that touches a name such as 秘书.mdb, and not in the NAME
line, which mandb reads as it stands.

Usage: manual-page.py PAGE   (rewritten in place)
"""
import re
import sys

HEADINGS = {
    'NAME': '名称', 'SYNOPSIS': '概述', 'DESCRIPTION': '描述', 'OPTIONS': '选项',
    '"EXIT STATUS"': '退出状态', 'ENVIRONMENT': '环境变量', 'FILES': '文件', 'EXAMPLES': '示例',
    '"SEE ALSO"': '参见', 'AUTHOR': '作者', '"REPORTING BUGS"': '报告问题', 'COPYRIGHT': '版权',
}
QT_WORDS = {
    'Displays help on commandline options.': '显示命令行选项的帮助。',
    'Displays help including Qt specific options.': '显示帮助，包括 Qt 专用的选项。',
    'Displays version information.': '显示版本信息。',
    '"Options:"': '"选项："',
    '"Arguments:"': '"参数："',
    '[\\fI\\,options\\/\\fR]': '[\\fI\\,选项\\/\\fR]',
}
CHINESE = re.compile('[\u2e80-\u9fff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60]')
NO_LINE_START = set('，。；：、）！？》」』')
NAME_CHARACTER = re.compile(r'[A-Za-z0-9._/\\-]')
KEPT_NEXT_TO_NAME = 2


def breakable(line):
    out = []
    for i, c in enumerate(line):
        out.append(c)
        if i + 1 >= len(line):
            break
        following = line[i + 1]
        if not (CHINESE.match(c) and CHINESE.match(following)) or following in NO_LINE_START:
            continue
        near_name = any(NAME_CHARACTER.match(line[j]) for j in range(max(0, i + 1 - KEPT_NEXT_TO_NAME), i + 1)
                        if not CHINESE.match(line[j])) or \
            any(NAME_CHARACTER.match(line[j]) for j in range(i + 1, min(len(line), i + 1 + KEPT_NEXT_TO_NAME + 1))
                if not CHINESE.match(line[j]))
        if not near_name:
            out.append('\\:')
    return ''.join(out)


def finish(page):
    lines = []
    in_name = False  # the whatis line, read by mandb as it stands
    for line in page.split('\n'):
        if line.startswith('.SH '):
            heading = line[4:]
            in_name = heading == 'NAME'
            line = '.SH ' + HEADINGS.get(heading, heading)
        for qt, chinese in QT_WORDS.items():
            line = line.replace(qt, chinese)
        if not line.startswith(('.', "'")) and not in_name:
            line = breakable(line)
        lines.append(line)
        if line.startswith('.TH '):
            lines += ['.ad l', '.hy 0']
    return '\n'.join(lines)


with open(sys.argv[1], encoding='utf-8') as f:
    page = f.read()
with open(sys.argv[1], 'w', encoding='utf-8') as f:
    f.write(finish(page))
