-- The search's index on the PostgreSQL server, kept by the server itself:
-- every program or script that writes "笔记" keeps it right. quorvane-import
-- creates it with the tables; for a database made by an earlier version,
-- its owner runs this file once, in one transaction (psql -1 -f), which
-- also indexes the notes already there.
--
-- The search matches "%keyword%" with LIKE on lower(标题) and lower(内容),
-- which fold A-Z alone. For each note, "笔记字组" holds every pair of
-- neighbouring characters of its folded title and of its folded content,
-- with a GIN index over them, and its runs of ASCII characters; "笔记单字"
-- holds, for each character, the notes that hold it, as bitmaps of 1,024
-- keys. A keyword of one character is decided by its bitmaps, one of two
-- by its entry in the GIN index, and a longer one of ASCII characters
-- alone by the ASCII runs of the notes holding its pairs. Any other, or a
-- pattern with "_", takes the notes holding all its pairs and its
-- characters that stand alone as candidates, and LIKE decides among
-- those. A note too long to list its characters at each save within a
-- statement's time is listed under the character "" instead, and LIKE
-- reads it at every search.

-- The trigger's function runs with its owner's rights, so the people who
-- write notes need no right to write the index, and it resolves names in
-- this schema alone (pg_temp last), whatever their search_path.
SELECT pg_catalog.set_config('search_path',
    pg_catalog.quote_ident(pg_catalog.current_schema()) || ', pg_temp', false);

-- LIKE reads the content of every candidate. Kept in the note's row (up to
-- a page) and compressed with lz4 where the server has it, a content is
-- read without a second table's lookups, several times as fast, and a
-- plain scan of the notes goes through a small ring of the server's cache
-- instead of emptying it. A note written before this stays as it is until
-- it is saved again.
ALTER TABLE "笔记" SET (toast_tuple_target = 8160);
ALTER TABLE "笔记" ALTER COLUMN "内容" SET STORAGE MAIN;
DO $$
BEGIN
    ALTER TABLE "笔记" ALTER COLUMN "内容" SET COMPRESSION lz4;
EXCEPTION WHEN feature_not_supported THEN
    -- A server built without lz4 keeps its own compression.
    NULL;
END
$$;

-- The character pairs of texts, folded as the search folds them; a pair
-- never spans two texts.
CREATE FUNCTION "笔记字组"(VARIADIC texts text[]) RETURNS text[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT coalesce(array_agg(DISTINCT c || d), '{}') FROM unnest(texts) AS t(s),
        LATERAL (SELECT c, lead(c) OVER (ORDER BY n) AS d
                 FROM unnest(string_to_array(lower(s COLLATE "C"), NULL)) WITH ORDINALITY AS u(c, n)) AS p
    WHERE d IS NOT NULL
$$;
-- Their characters.
CREATE FUNCTION "笔记单字"(VARIADIC texts text[]) RETURNS text[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT coalesce(array_agg(DISTINCT c), '{}') FROM unnest(texts) AS t(s),
        unnest(string_to_array(lower(s COLLATE "C"), NULL)) AS c
$$;
-- The runs of ASCII characters of texts, folded as the search folds them,
-- every other run of characters made one "·". A keyword of ASCII
-- characters alone lies within one such run wherever a note holds it, so
-- these few bytes decide it where the note's whole text would be read.
CREATE FUNCTION "笔记字母"(VARIADIC texts text[]) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT string_agg(regexp_replace(lower(s COLLATE "C"), '[^\x01-\x7f]+', '·', 'g'), '·')
    FROM unnest(texts) AS t(s)
$$;
-- Listing them takes about a second per million characters.
CREATE FUNCTION "笔记过长"(title text, content text) RETURNS boolean
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT coalesce(char_length(title), 0) + coalesce(char_length(content), 0) > 100000
$$;

-- The arrays kept apart from the rows, uncompressed: the search reads
-- the rows of the notes found, and a row that holds its array is many
-- times as long. No array and no ASCII runs for a note too long.
CREATE TABLE "笔记字组" (
    "编号" bigint PRIMARY KEY,
    "字组" text[],
    "字母" text
);
ALTER TABLE "笔记字组" ALTER COLUMN "字组" SET STORAGE EXTERNAL;
-- Keys 1,024·段 to 1,024·段 + 1,023: bit k (from the left) for key
-- 1,024·段 + k. Half of each page left free, so that setting a bit
-- rewrites the row in place.
CREATE TABLE "笔记单字" (
    "字" text NOT NULL,
    "段" bigint NOT NULL,
    "位图" bit(1024) NOT NULL,
    PRIMARY KEY ("字", "段")
) WITH (fillfactor = 50);

-- Rows are locked in one order ("字", "段"), so that two saves at once
-- never deadlock on the bitmaps they share.
CREATE FUNCTION "笔记字组_跟随"() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
DECLARE
    old_chars text[] := '{}';
    new_chars text[] := '{}';
    change record;
BEGIN
    IF TG_OP <> 'INSERT' THEN
        old_chars := CASE WHEN "笔记过长"(OLD."标题", OLD."内容") THEN ARRAY['']
                          ELSE "笔记单字"(OLD."标题", OLD."内容") END;
        DELETE FROM "笔记字组" WHERE "编号" = OLD."编号";
    END IF;
    IF TG_OP <> 'DELETE' THEN
        IF "笔记过长"(NEW."标题", NEW."内容") THEN
            INSERT INTO "笔记字组" VALUES (NEW."编号", NULL, NULL);
            new_chars := ARRAY[''];
        ELSE
            INSERT INTO "笔记字组"
                VALUES (NEW."编号", "笔记字组"(NEW."标题", NEW."内容"), "笔记字母"(NEW."标题", NEW."内容"));
            new_chars := "笔记单字"(NEW."标题", NEW."内容");
        END IF;
    END IF;
    FOR change IN
        SELECT c, k >> 10 AS segment, B'1'::bit(1024) >> (k & 1023)::int AS mask, holds
        FROM (SELECT c, OLD."编号" AS k, false AS holds
              FROM unnest(old_chars) AS c
              WHERE TG_OP = 'DELETE' OR NEW."编号" <> OLD."编号" OR NOT c = ANY(new_chars)
              UNION ALL
              SELECT c, NEW."编号", true
              FROM unnest(new_chars) AS c
              WHERE TG_OP = 'INSERT' OR NEW."编号" <> OLD."编号" OR NOT c = ANY(old_chars)) AS changes
        ORDER BY c COLLATE "C", segment
    LOOP
        IF change.holds THEN
            INSERT INTO "笔记单字" VALUES (change.c, change.segment, change.mask)
            ON CONFLICT ("字", "段") DO UPDATE SET "位图" = "笔记单字"."位图" | change.mask;
        ELSE
            UPDATE "笔记单字" SET "位图" = "位图" & ~change.mask
            WHERE "字" = change.c AND "段" = change.segment;
        END IF;
    END LOOP;
    RETURN NULL;
END
$$;
CREATE FUNCTION "笔记字组_清空"() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
BEGIN
    TRUNCATE "笔记字组", "笔记单字";
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION "笔记字组_跟随"(), "笔记字组_清空"() FROM PUBLIC;
CREATE TRIGGER "笔记字组_跟随" AFTER INSERT OR DELETE OR UPDATE OF "编号", "标题", "内容" ON "笔记"
    FOR EACH ROW EXECUTE FUNCTION "笔记字组_跟随"();
CREATE TRIGGER "笔记字组_清空" AFTER TRUNCATE ON "笔记"
    FOR EACH STATEMENT EXECUTE FUNCTION "笔记字组_清空"();

-- The notes already there.
INSERT INTO "笔记字组"
    SELECT "编号", CASE WHEN NOT "笔记过长"("标题", "内容") THEN "笔记字组"("标题", "内容") END,
        CASE WHEN NOT "笔记过长"("标题", "内容") THEN "笔记字母"("标题", "内容") END FROM "笔记";
INSERT INTO "笔记单字"
    SELECT c, "编号" >> 10, bit_or(B'1'::bit(1024) >> ("编号" & 1023)::int)
    FROM "笔记", unnest(CASE WHEN "笔记过长"("标题", "内容") THEN ARRAY['']
                             ELSE "笔记单字"("标题", "内容") END) AS c
    GROUP BY c, "编号" >> 10;
CREATE INDEX "笔记字组_字组" ON "笔记字组" USING gin ("字组");

-- The first note without a title among those found, where the list of
-- titles ends: there are rarely any.
CREATE INDEX "笔记_无标题" ON "笔记" ("编号") WHERE "标题" IS NULL;

-- The notes holding every one of `grams`, for the search, which uses the
-- index once this function is there. The planner cannot see that reading
-- each array costs far more than the index: for a common character it would
-- read every row.
CREATE FUNCTION "笔记_含字组"(grams text[]) RETURNS SETOF bigint
LANGUAGE sql STABLE PARALLEL SAFE SET enable_seqscan = off AS $$
    SELECT "编号" FROM "笔记字组" WHERE "字组" @> grams
$$;
-- The notes holding every one of `grams` whose ASCII runs hold `pattern`
-- ("%run%", folded): for a keyword of ASCII characters alone, exactly the
-- notes that match it, read from the rows the index leads to anyway.
CREATE FUNCTION "笔记_含字母"(grams text[], pattern text) RETURNS SETOF bigint
LANGUAGE sql STABLE PARALLEL SAFE SET enable_seqscan = off AS $$
    SELECT "编号" FROM "笔记字组" WHERE "字组" @> grams AND "字母" COLLATE "C" LIKE pattern ESCAPE ''
$$;
