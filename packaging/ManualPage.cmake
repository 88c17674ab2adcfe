# Finishes a manual page written by help2man for a Chinese reader: Chinese
# section headings, Chinese for the lines Qt words itself, text set flush
# left (justified Chinese shows wide gaps) and never hyphenated, so that no
# name is split across lines. MAN is the page, rewritten in place.
file(READ ${MAN} page)

foreach(heading IN ITEMS
        "NAME|名称" "SYNOPSIS|概述" "DESCRIPTION|描述" "OPTIONS|选项" "\"EXIT STATUS\"|退出状态"
        "ENVIRONMENT|环境变量" "FILES|文件" "EXAMPLES|示例" "\"SEE ALSO\"|参见"
        "AUTHOR|作者" "\"REPORTING BUGS\"|报告问题" "COPYRIGHT|版权")
  string(REPLACE "|" ";" heading "${heading}")
  list(GET heading 0 english)
  list(GET heading 1 chinese)
  string(REPLACE "\n.SH ${english}\n" "\n.SH ${chinese}\n" page "${page}")
endforeach()

foreach(line IN ITEMS
        "Displays help on commandline options.|显示命令行选项的帮助。"
        "Displays help including Qt specific options.|显示帮助，包括 Qt 专用的选项。"
        "Displays version information.|显示版本信息。"
        "Usage:|用法："
        "Options:|选项："
        "Arguments:|参数：")
  string(REPLACE "|" ";" line "${line}")
  list(GET line 0 qt)
  list(GET line 1 chinese)
  string(REPLACE "${qt}" "${chinese}" page "${page}")
endforeach()

string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.ad l\n.hy 0\n" page "${page}")
file(WRITE ${MAN} "${page}")
