"""The pages of a benchmark corpus (scripts/corpus): corpus-NM.html holds them one after
another, each followed by a newline, and corpus-NM.tsv lists each one's package, version,
page and size."""


def corpus_pages(path):
    """(page path, bytes) of each page of the corpus at path, from its .tsv list."""
    with open(path, "rb") as f:
        data = f.read()
    with open(path[:-len(".html")] + ".tsv") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")][1:]
    at = 0
    for _, _, page, size in rows:
        size = int(size)
        yield page, data[at:at + size - 1]  # each page is followed by a newline
        at += size
