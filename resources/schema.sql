-- The note database "秘书.mdb". The program only reads and writes rows of
-- these two tables; this file is what the build turns into the supplied file.
-- "编号" is the hidden row key: the program never shows or writes it, but
-- uses it to post or delete exactly the row it loaded. AUTOINCREMENT: a
-- deleted row's number is never given to a new row.

PRAGMA journal_mode = DELETE;

CREATE TABLE "类别" (
    "编号" INTEGER PRIMARY KEY AUTOINCREMENT,
    "类别" TEXT
);

CREATE TABLE "笔记" (
    "编号" INTEGER PRIMARY KEY AUTOINCREMENT,
    "类别" TEXT,
    "日期" REAL,   -- days since 1899-12-30, local time, time of day as the fraction
    "标题" TEXT,
    "内容" TEXT
);

-- The tree reads every title of a category from this index alone.
CREATE INDEX "笔记_类别_标题" ON "笔记" ("类别", "标题");
-- Loading a note by its title.
CREATE INDEX "笔记_标题" ON "笔记" ("标题");
