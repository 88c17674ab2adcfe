-- The search's index on the PostgreSQL server, kept by the server itself:
-- every program or script that writes "笔记" keeps it right. quorvane-import
-- creates it with the tables; for a database made by an earlier version,
-- its owner runs this file once (psql -1 -f), which also indexes the notes
-- already there.
--
-- The search matches "%keyword%" with LIKE on lower(标题) and lower(内容),
-- which fold A-Z alone. For each note, "笔记字组" holds every character of
-- its folded title and content and every pair of neighbouring characters
-- within either, and a GIN index over them. A keyword of one or two
-- characters is then decided by one entry; a longer one, or a pattern with
-- "_" and "%", takes the notes holding all its pairs as candidates, and LIKE
-- decides among those.

-- The trigger's function runs with its owner's rights, so the people who
-- write notes need no right to write the index, and it resolves names in
-- this schema alone (pg_temp last), whatever their search_path.
SELECT pg_catalog.set_config('search_path',
    pg_catalog.quote_ident(pg_catalog.current_schema()) || ', pg_temp', false);

-- The characters and character pairs of texts, folded as the search folds
-- them; a pair never spans two texts.
CREATE FUNCTION "笔记字组"(VARIADIC texts text[]) RETURNS text[]
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT coalesce(array_agg(DISTINCT g), '{}') FROM unnest(texts) AS t(s),
        LATERAL (SELECT c, lead(c) OVER (ORDER BY n) AS d
                 FROM unnest(string_to_array(lower(s COLLATE "C"), NULL)) WITH ORDINALITY AS u(c, n)) AS p,
        LATERAL (VALUES (c), (c || d)) AS v(g)
    WHERE g IS NOT NULL
$$;

CREATE TABLE "笔记字组" (
    "编号" bigint PRIMARY KEY REFERENCES "笔记" ("编号") ON DELETE CASCADE ON UPDATE CASCADE,
    "字组" text[] NOT NULL
);

CREATE FUNCTION "笔记字组_跟随"() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT AS $$
BEGIN
    INSERT INTO "笔记字组" VALUES (NEW."编号", "笔记字组"(NEW."标题", NEW."内容"))
    ON CONFLICT ("编号") DO UPDATE SET "字组" = EXCLUDED."字组";
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION "笔记字组_跟随"() FROM PUBLIC;
CREATE TRIGGER "笔记字组_跟随" AFTER INSERT OR UPDATE OF "标题", "内容" ON "笔记"
    FOR EACH ROW EXECUTE FUNCTION "笔记字组_跟随"();

-- The notes already there, after the trigger: a note written meanwhile is
-- indexed by the trigger, and its entry is newer than this one.
INSERT INTO "笔记字组" SELECT "编号", "笔记字组"("标题", "内容") FROM "笔记"
    ON CONFLICT ("编号") DO NOTHING;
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
