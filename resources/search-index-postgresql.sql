-- The PostgreSQL store's search index, plain SQL without an extension.
-- quorvane-import makes it with the tables; "quorvane-import --search-index"
-- adds it to a database made before it (both statements may run again).

-- The search: every character and every pair of adjacent characters of a
-- note's title and content, joined by a line break and lower-cased as the
-- search compares (lower() under "C" folds A-Z alone). A keyword's
-- characters and pairs find the notes that can hold it, whatever its
-- length or script; the LIKE decides. The server keeps the index with
-- every write, whoever writes. Of a long note only the first 16,384
-- characters are taken, so that saving it stays quick, and the note is
-- marked "长笔记" (three characters: never a character or a pair), which
-- every search reads. The cost makes the planner read the index, never
-- work the function out row by row.
CREATE OR REPLACE FUNCTION "笔记_字组"("标题" text, "内容" text) RETURNS text[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE COST 100000 AS $$
    SELECT c || array(SELECT x || y FROM unnest(c[1:cardinality(c) - 1], c[2:]) AS pair(x, y))
             || CASE WHEN length(l) > 16384 THEN '{长笔记}'::text[] ELSE '{}'::text[] END
    FROM (SELECT l, string_to_array(substr(l, 1, 16384), NULL) AS c
          FROM (SELECT lower((coalesce("标题", '') || E'\n' || coalesce("内容", '')) COLLATE "C") AS l) AS joined
         ) AS note
$$;
CREATE INDEX IF NOT EXISTS "笔记_字组" ON "笔记" USING gin ("笔记_字组"("标题", "内容"));
